/*
 * Turns the core's user-interface calls into text lines on the standard streams. The constructor
 * asks once whether each stream is the journal, and both output paths use those flags to decide on
 * a priority prefix. List text is made valid UTF-8, then escaped, then given its journal form, and
 * is dropped while showing is off. Boxes go out either way.
 */
#include "daemon_front_end.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "base/text.h"
#include "platform/journal_stream.h"

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool ValidUtf8(const unsigned char* s, size_t n) {
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    if (c < 0x80) {
      i++;
      continue;
    }
    int more;
    unsigned min;
    unsigned cp;
    if ((c & 0xE0) == 0xC0) {
      more = 1, min = 0x80, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, min = 0x800, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    for (int k = 1; k <= more; k++) {
      // The bounds test comes first, so a sequence cut off by the end of the text is rejected
      // without reading past n.
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // E0 80 AF decodes to 0x2F, below the 0x800 minimum for three bytes, so it fails as overlong.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// The journal's priorities (syslog's levels).
const char* BoxPriority(BoxIcon icon) {
  switch (icon) {
    case BOX_ICON_WARNING:
      return "<4>";
    case BOX_ICON_INFORMATION:
      return "<6>";
    case BOX_ICON_ERROR:
    case BOX_ICON_NONE:
      break;
  }
  return "<3>";
}

}  // namespace

// Only the stamp's shape is tested, not its ranges: "[14:05:00] Ready" gives "<6>Ready", and
// "[99:99:99] " is cut as well.
std::string JournalListLine(const std::string& line) {
  // The log's list stamp, "[HH:MM:SS] " (base/log.h).
  bool stamped = line.size() >= 11 && line[0] == '[' && Digit(line[1]) && Digit(line[2]) &&
                 line[3] == ':' && Digit(line[4]) && Digit(line[5]) && line[6] == ':' &&
                 Digit(line[7]) && Digit(line[8]) && line[9] == ']' && line[10] == ' ';
  return "<6>" + (stamped ? line.substr(11) : line);
}

DaemonFrontEnd::DaemonFrontEnd()
    : journalOut_(PlatStreamIsJournal(1) != 0), journalErr_(PlatStreamIsJournal(2) != 0) {
  if (journalErr_) SetStandardErrorPrefix("<3>");
}

std::string ShownUtf8(const char* text) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text ? text : "");
  size_t n = std::strlen(reinterpret_cast<const char*>(s));
  // One bad byte sends the whole text down the Latin-1 path, its well-formed sequences included.
  if (ValidUtf8(s, n)) return std::string(reinterpret_cast<const char*>(s), n);
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; i++) {
    unsigned char c = s[i];
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      // 0xE9 becomes C3 A9: the top two bits go into the lead byte, the low six into the next.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

void DaemonFrontEnd::MessageBox(const char* title, const char* text, BoxIcon icon) {
  // Before the data folder is known (a second start, a lock that cannot be
  // had) there is no program log to write to.
  if (LogFolderSet()) LogMessage(text ? text : "", kLogFile);
  std::string line = PrintedBox(title, text, icon);
  if (journalErr_) line = BoxPriority(icon) + line;
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

void DaemonFrontEnd::ListAddLine(const char* text) {
  if (!showing_.load()) return;
  std::string line = EscapeControlBytes(ShownUtf8(text));
  if (journalOut_) line = JournalListLine(line);
  // Added after escaping, which would otherwise see the line's own terminator as a control byte.
  line += '\n';
  std::lock_guard<std::mutex> lock(outMutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  // A piped stdout is block-buffered, so without the flush lines would arrive late.
  std::fflush(stdout);
}
