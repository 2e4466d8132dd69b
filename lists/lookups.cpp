#include "lists/lookups.h"

#include <cstring>

#include "base/app_context.h"
#include "base/log.h"
#include "lists/list_files.h"
#include "lists/memfile.h"
#include "base/text.h"

namespace {

// A numbers or friends entry: a first word of exactly ten characters, each a
// digit or the range wildcard '?', then a blank or the end of the line. All
// digits is an exact entry; with a '?' it is a range, which older readers skip
// because its first word is not all digits.
bool IsEntryWord(const char* line) {
  for (int i = 0; i < 10; i++) {
    char c = line[i];
    if (c != '?' && (c < '0' || c > '9')) return false;  // also stops at the end
  }
  return line[10] == ' ' || line[10] == '\0';
}

// The entry covers the whole of the normalised number: the same byte at each
// of the ten places, or a '?' of the entry over a digit. A wanted number that
// is itself a range therefore finds only the identical range, which is what
// the add dialog's duplicate check needs.
bool Covers(const char* line, const char* number) {
  if (std::strlen(number) != 10) return false;
  for (int i = 0; i < 10; i++) {
    if (line[i] == number[i]) continue;
    if (line[i] != '?' || number[i] < '0' || number[i] > '9') return false;
  }
  return true;
}

// Copies at most 63 characters of text and terminates.
void CopyName(char* nameBuffer, const char* text) {
  size_t n = strnlen(text, 63);
  std::memcpy(nameBuffer, text, n);
  nameBuffer[n] = '\0';
}

// The friend's name: whatever follows the single blank that ends the date
// word, so it keeps the second of the two blanks in front of it.
const char* FriendName(const char* line) {
  const char* p = line + 10;
  while (*p == ' ') p++;
  if (*p == '\0') return "";  // no date word
  while (*p != ' ' && *p != '\0') p++;
  if (*p == '\0') return "";  // nothing after the date word
  return p + 1;
}

// One blocked-names line against a name. A line without a '*' at either end
// must equal the name, as it always has; a '*' at the start lets anything come
// before the rest of the line, one at the end anything after it. Stars inside
// are plain characters. A line of stars alone would match every caller, the
// nameless too, so it matches none.
bool NameLineMatches(const char* line, const char* name, size_t nameLength) {
  const bool anyBefore = line[0] == '*';
  size_t length = std::strlen(line);
  const bool anyAfter = length > 0 && line[length - 1] == '*';
  if (!anyBefore && !anyAfter) return std::strcmp(line, name) == 0;

  const char* core = line;
  while (*core == '*') core++;
  if (*core == '\0') return false;  // stars only
  const char* coreEnd = line + length;
  while (coreEnd[-1] == '*') coreEnd--;
  const size_t coreLength = static_cast<size_t>(coreEnd - core);
  if (coreLength > nameLength) return false;

  if (anyBefore && anyAfter) {
    // A contains test over a core that is not terminated where it ends.
    const char* last = name + (nameLength - coreLength);
    for (const char* p = name; p <= last; p++) {
      p = static_cast<const char*>(std::memchr(p, core[0], static_cast<size_t>(last - p) + 1));
      if (!p) return false;
      if (std::memcmp(p, core, coreLength) == 0) return true;
    }
    return false;
  }
  if (anyAfter) return std::memcmp(name, core, coreLength) == 0;
  return std::memcmp(name + (nameLength - coreLength), core, coreLength) == 0;
}

}  // namespace

int IsFriend(const char* number, char* nameBuffer) {
  if (nameBuffer) nameBuffer[0] = '\0';
  if (friendCount == 0 || !gApp.friends || !number) return 0;
  if (mseek(gApp.friends, 0, 0) != 0) return 0;
  // The lists hold numbers without the long-distance 1.
  const char* wanted = WithoutLongDistanceOne(number);

  char line[kListLineRead];
  while (mgets(line, kListLineRead, gApp.friends) == 0) {
    if (!IsEntryWord(line) || !Covers(line, wanted)) continue;
    if (nameBuffer) CopyName(nameBuffer, FriendName(line));
    return 1;
  }
  return 0;
}

int IsBlockedName(const char* name) {
  if (!gApp.blockedNames || !name) return 0;
  if (mseek(gApp.blockedNames, 0, 0) != 0) return 0;
  const size_t nameLength = std::strlen(name);
  char line[kListLineRead];
  while (mgets(line, kListLineRead, gApp.blockedNames) == 0) {
    if (NameLineMatches(line, name, nameLength)) return 1;
  }
  return 0;
}

bool IsStarsOnly(const char* text) {
  if (!text || *text != '*') return false;
  while (*text == '*') text++;
  return *text == '\0';
}

int IsBlockedNumber(const char* number, char* nameBuffer) {
  char unused[64];
  if (!nameBuffer) nameBuffer = unused;
  nameBuffer[0] = '\0';
  if (blockedNumberCount == 0 || !gApp.blockedNumbers || !number) return 0;
  if (mseek(gApp.blockedNumbers, 0, 0) != 0) return 0;
  if (std::strlen(number) > 31) return 0;
  const char* wanted = WithoutLongDistanceOne(number);

  char line[kListLineRead];
  while (mgets(line, kListLineRead, gApp.blockedNumbers) == 0) {
    if (!IsEntryWord(line) || !Covers(line, wanted)) continue;
    CopyName(nameBuffer, std::strlen(line) >= 23 ? line + 22 : "(noname)");
    return 1;
  }
  return 0;
}

int LookupAreaCode(const char* number) {
  if (!gApp.areaCodes || !number) return 0;
  const char* ten = WithoutLongDistanceOne(number);
  if (std::strlen(ten) != 10) return 0;
  char code[4];
  std::memcpy(code, ten, 3);
  code[3] = '\0';
  if (mseek(gApp.areaCodes, 0, 0) != 0) return 0;

  char line[kListLineRead];
  char expanded[256];
  while (mgets(line, kListLineRead, gApp.areaCodes) == 0) {
    if (line[0] == '\0' || line[0] == ';') continue;
    ExpandTabs(line, expanded, sizeof expanded);
    if (std::strlen(expanded) < 26) continue;
    if (std::strncmp(line, code, 3) == 0) {
      // The description is the file's own text: a message, never a format.
      LogMessage(expanded + 24, 2);
      break;
    }
  }

  // Leading digits only: a code that does not start with a digit is 0.
  int value = 0;
  for (int i = 0; i < 3 && code[i] >= '0' && code[i] <= '9'; i++) {
    value = value * 10 + (code[i] - '0');
  }
  return value;
}

void ExpandTabs(const char* source, char* destination, int size) {
  if (!destination || size <= 0) return;
  int out = 0;
  int limit = size - 1;
  for (const char* p = source ? source : ""; *p != '\0' && out < limit; p++) {
    if (*p == '\t') {
      int blanks = 8 - (out % 8);
      while (blanks-- > 0 && out < limit) destination[out++] = ' ';
    } else {
      destination[out++] = *p;
    }
  }
  destination[out] = '\0';
}
