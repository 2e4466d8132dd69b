#include "app/ini.h"

#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "platform/file.h"

namespace {

// One line of the text: [start, contentEnd) is its content, [contentEnd, end)
// its line end (CRs and the LF; empty for a last line without one).
struct Line {
  size_t start;
  size_t contentEnd;
  size_t end;
};

enum LineKind {
  LINE_BLANK,
  LINE_COMMENT,
  LINE_SECTION,
  LINE_KEY,
  LINE_OTHER,
};

// What a line says; name and value are spans into the text.
struct LineInfo {
  LineKind kind;
  size_t nameStart, nameEnd;    // section or key name, blanks dropped
  size_t valueStart, valueEnd;  // key value, blanks dropped
  size_t afterEquals;           // first byte after the key's "="
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The line that starts at offset (offset < length).
Line LineAt(const IniText* ini, size_t offset) {
  const char* text = ini->bytes;
  size_t length = ini->length;
  const void* lf = std::memchr(text + offset, '\n', length - offset);
  size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - text) + 1 : length;
  size_t contentEnd = lf ? end - 1 : end;
  while (contentEnd > offset && text[contentEnd - 1] == '\r') contentEnd--;
  return {offset, contentEnd, end};
}

void Trim(const char* text, size_t* start, size_t* end) {
  while (*start < *end && IsBlank(text[*start])) (*start)++;
  while (*end > *start && IsBlank(text[*end - 1])) (*end)--;
}

LineInfo Classify(const IniText* ini, const Line& line) {
  const char* text = ini->bytes;
  LineInfo info{};
  size_t p = line.start;
  while (p < line.contentEnd && IsBlank(text[p])) p++;
  if (p == line.contentEnd) {
    info.kind = LINE_BLANK;
    return info;
  }
  if (text[p] == ';') {
    info.kind = LINE_COMMENT;
    return info;
  }
  if (text[p] == '[') {
    const void* close = std::memchr(text + p + 1, ']', line.contentEnd - p - 1);
    if (!close) {
      info.kind = LINE_OTHER;
      return info;
    }
    info.kind = LINE_SECTION;
    info.nameStart = p + 1;
    info.nameEnd = static_cast<size_t>(static_cast<const char*>(close) - text);
    Trim(text, &info.nameStart, &info.nameEnd);
    return info;
  }
  const void* equals = std::memchr(text + p, '=', line.contentEnd - p);
  if (!equals) {
    info.kind = LINE_OTHER;
    return info;
  }
  size_t eq = static_cast<size_t>(static_cast<const char*>(equals) - text);
  info.nameStart = p;
  info.nameEnd = eq;
  Trim(text, &info.nameStart, &info.nameEnd);
  if (info.nameStart == info.nameEnd) {
    info.kind = LINE_OTHER;
    return info;
  }
  info.kind = LINE_KEY;
  info.afterEquals = eq + 1;
  info.valueStart = eq + 1;
  info.valueEnd = line.contentEnd;
  Trim(text, &info.valueStart, &info.valueEnd);
  return info;
}

bool NameIs(const IniText* ini, size_t start, size_t end, const char* name) {
  return SameIgnoringCase(ini->bytes + start, end - start, name) != 0;
}

// Where a section and a key of it are in the text.
struct Found {
  bool section;        // the section's line was found
  bool key;            // the key's line was found in it
  Line keyLine;        // when key
  LineInfo keyInfo;    // when key
  size_t lastContent;  // end of the section's last line that is not blank or
                       // a comment (its header at least), when section
  bool lastHasEnd;     // that line ends with its LF
};

// Only an LF ends a line: a last line whose line end is CRs alone would take
// an added line into itself.
bool EndsWithLf(const IniText* ini, const Line& line) {
  return line.end > line.contentEnd && ini->bytes[line.end - 1] == '\n';
}

Found Find(const IniText* ini, const char* section, const char* key) {
  Found found{};
  if (!section || !key) return found;
  bool inSection = false;
  size_t offset = 0;
  while (offset < ini->length) {
    Line line = LineAt(ini, offset);
    LineInfo info = Classify(ini, line);
    offset = line.end;
    if (info.kind == LINE_SECTION) {
      // The first section of the name is the section; a later one of the
      // same name is just another section.
      if (inSection) break;
      if (!found.section && NameIs(ini, info.nameStart, info.nameEnd, section)) {
        found.section = true;
        inSection = true;
        found.lastContent = line.end;
        found.lastHasEnd = EndsWithLf(ini, line);
      }
      continue;
    }
    if (!inSection) continue;
    if (info.kind == LINE_BLANK || info.kind == LINE_COMMENT) continue;
    found.lastContent = line.end;
    found.lastHasEnd = EndsWithLf(ini, line);
    if (info.kind == LINE_KEY && !found.key && NameIs(ini, info.nameStart, info.nameEnd, key)) {
      found.key = true;
      found.keyLine = line;
      found.keyInfo = info;
    }
  }
  return found;
}

int Reserve(IniText* ini, size_t needed) {
  if (needed <= ini->capacity) return 1;
  size_t capacity = ini->capacity ? ini->capacity : 256;
  while (capacity < needed) {
    if (capacity > (static_cast<size_t>(-1) >> 1)) return 0;
    capacity *= 2;
  }
  char* bytes = static_cast<char*>(std::realloc(ini->bytes, capacity));
  if (!bytes) return 0;
  ini->bytes = bytes;
  ini->capacity = capacity;
  return 1;
}

// Replaces removed bytes at offset with the count bytes of data, which must
// not point into ini.
int Splice(IniText* ini, size_t offset, size_t removed, const char* data, size_t count) {
  if (count > removed && !Reserve(ini, ini->length - removed + count)) return 0;
  if (!ini->bytes) return 1;  // nothing there and nothing to put there
  std::memmove(ini->bytes + offset + count, ini->bytes + offset + removed,
               ini->length - offset - removed);
  if (count) std::memcpy(ini->bytes + offset, data, count);
  ini->length = ini->length - removed + count;
  return 1;
}

bool ValidName(const char* name, bool isKey) {
  if (!name) return false;
  size_t start = 0;
  size_t end = std::strlen(name);
  Trim(name, &start, &end);
  // Blanks around a name are dropped when it is read, so such a name would
  // never be found again.
  if (start == end || start != 0 || end != std::strlen(name)) return false;
  if (isKey && (name[start] == ';' || name[start] == '[')) return false;
  for (const char* p = name; *p; p++) {
    if (*p == '\r' || *p == '\n') return false;
    if (isKey ? *p == '=' : *p == ']') return false;
  }
  return true;
}

// Builds the bytes of an added line into a heap buffer:
// [lineEnd] prefix name middle value "\r\n".
char* BuildLine(bool lineEndFirst, const char* prefix, const char* name, const char* middle,
                const char* value, size_t valueLength, size_t* length) {
  size_t prefixLength = std::strlen(prefix);
  size_t nameLength = std::strlen(name);
  size_t middleLength = std::strlen(middle);
  size_t total =
      (lineEndFirst ? 2 : 0) + prefixLength + nameLength + middleLength + valueLength + 2;
  char* out = static_cast<char*>(std::malloc(total));
  if (!out) return nullptr;
  char* p = out;
  if (lineEndFirst) {
    std::memcpy(p, "\r\n", 2);
    p += 2;
  }
  std::memcpy(p, prefix, prefixLength);
  p += prefixLength;
  std::memcpy(p, name, nameLength);
  p += nameLength;
  std::memcpy(p, middle, middleLength);
  p += middleLength;
  if (valueLength) std::memcpy(p, value, valueLength);
  p += valueLength;
  std::memcpy(p, "\r\n", 2);
  *length = total;
  return out;
}

}  // namespace

void IniInit(IniText* ini) {
  ini->bytes = nullptr;
  ini->length = 0;
  ini->capacity = 0;
}

void IniFree(IniText* ini) {
  std::free(ini->bytes);
  IniInit(ini);
}

int IniSetText(IniText* ini, const char* data, size_t count) {
  ini->length = 0;
  if (count == 0) return 1;
  if (!Reserve(ini, count)) {
    IniFree(ini);
    return 0;
  }
  std::memcpy(ini->bytes, data, count);
  ini->length = count;
  return 1;
}

IniLoadResult IniLoad(IniText* ini, const char* path) {
  ini->length = 0;
  // Only a regular file is a settings file: a folder or a FIFO there is
  // something else, which is neither read nor replaced.
  if (PlatPathExists(path) && PlatFileSize(path) < 0) return INI_FAILED;
  PlatFile* file = PlatFileOpen(path, PLAT_OPEN_READ);
  if (!file) return PlatPathExists(path) ? INI_FAILED : INI_MISSING;

  // The size is a first guess only: read to the end, as the file may change
  // while we read it. One byte more than the limit tells an oversized file.
  long long size = PlatFileSizeOf(file);
  const long long limit = static_cast<long long>(kIniMaxFileBytes);
  size_t want = 4096;
  if (size > 0) want = static_cast<size_t>((size < limit ? size : limit) + 1);
  IniLoadResult result = INI_LOADED;
  for (;;) {
    if (ini->length == ini->capacity && !Reserve(ini, ini->length + want)) {
      result = INI_FAILED;
      break;
    }
    long long n = PlatFileRead(file, ini->bytes + ini->length, ini->capacity - ini->length);
    if (n < 0) {
      result = INI_FAILED;
      break;
    }
    if (n == 0) break;
    ini->length += static_cast<size_t>(n);
    if (ini->length > kIniMaxFileBytes) {
      result = INI_FAILED;
      break;
    }
    want = 4096;
  }
  PlatFileClose(file);
  if (result != INI_LOADED) ini->length = 0;
  return result;
}

size_t IniGetString(const IniText* ini, const char* section, const char* key, const char* fallback,
                    char* destination, size_t size) {
  if (size == 0) return 0;
  const char* from = fallback ? fallback : "";
  size_t length = std::strlen(from);
  Found found = Find(ini, section, key);
  if (found.key) {
    from = ini->bytes + found.keyInfo.valueStart;
    length = found.keyInfo.valueEnd - found.keyInfo.valueStart;
  }
  if (length > size - 1) length = size - 1;
  if (length) std::memcpy(destination, from, length);
  destination[length] = '\0';
  return length;
}

int32_t IniGetInt(const IniText* ini, const char* section, const char* key, int32_t fallback) {
  Found found = Find(ini, section, key);
  if (!found.key) return fallback;
  const char* p = ini->bytes + found.keyInfo.valueStart;
  const char* end = ini->bytes + found.keyInfo.valueEnd;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    p++;
  }
  // Unsigned arithmetic wraps, which is exactly the "same 32-bit pattern"
  // rule for numbers beyond the signed range.
  uint32_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; p++) {
    value = value * 10u + static_cast<uint32_t>(*p - '0');
  }
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

int IniHasKey(const IniText* ini, const char* section, const char* key) {
  return Find(ini, section, key).key ? 1 : 0;
}

int IniSetString(IniText* ini, const char* section, const char* key, const char* value) {
  if (!ValidName(section, false) || !ValidName(key, true)) return 0;
  if (!value) value = "";
  size_t valueLength = std::strcspn(value, "\r\n");

  Found found = Find(ini, section, key);
  if (found.key) {
    // The value from just after "=" to the line end; the name as written and
    // the line's own line end stay.
    size_t start = found.keyInfo.afterEquals;
    size_t removed = found.keyLine.contentEnd - start;
    return Splice(ini, start, removed, value, valueLength);
  }

  size_t length = 0;
  char* added;
  size_t at;
  if (found.section) {
    added = BuildLine(!found.lastHasEnd, "", key, "=", value, valueLength, &length);
    at = found.lastContent;
  } else {
    // "[section]\r\nkey=value\r\n" at the end, after a line end for a last
    // line that lacks one.
    bool needEnd = ini->length > 0 && ini->bytes[ini->length - 1] != '\n';
    size_t sectionLength = std::strlen(section);
    char* head = static_cast<char*>(std::malloc(sectionLength + 5));
    if (!head) return 0;
    std::memcpy(head, "[", 1);
    std::memcpy(head + 1, section, sectionLength);
    std::memcpy(head + 1 + sectionLength, "]\r\n", 4);
    added = BuildLine(needEnd, head, key, "=", value, valueLength, &length);
    std::free(head);
    at = ini->length;
  }
  if (!added) return 0;
  int ok = Splice(ini, at, 0, added, length);
  std::free(added);
  return ok;
}

int IniRemoveKey(IniText* ini, const char* section, const char* key) {
  Found found = Find(ini, section, key);
  if (!found.key) return 0;
  return Splice(ini, found.keyLine.start, found.keyLine.end - found.keyLine.start, nullptr, 0);
}

int IniSave(const IniText* ini, const char* path) {
  return PlatFileWriteAtomic(path, ini->bytes ? ini->bytes : "", ini->length);
}
