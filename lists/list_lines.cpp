/*
 * Classifies and matches single list lines without copying: number entries are checked place by
 * place, while ReadNameLine reduces a name line to a kind and core that NameLineMatches then tests
 * against a name. The core points into the caller's buffer, which must outlive it.
 */
#include "lists/list_lines.h"

#include <cstring>

bool IsNumberEntry(const char* line) {
  for (int i = 0; i < 10; i++) {
    char c = line[i];
    if (c != '?' && (c < '0' || c > '9')) return false;  // also stops at the end
  }
  return line[10] == ' ' || line[10] == '\0';
}

// Leaves line[10] unchecked, so whether line is an entry at all is for IsNumberEntry to settle.
bool EntryCovers(const char* line, const char* number) {
  if (std::strlen(number) != 10) return false;
  for (int i = 0; i < 10; i++) {
    if (line[i] == number[i]) continue;
    if (line[i] != '?' || number[i] < '0' || number[i] > '9') return false;
  }
  return true;
}

NameLine ReadNameLine(const char* line) {
  const size_t length = std::strlen(line);
  const bool anyBefore = line[0] == '*';
  const bool anyAfter = length > 0 && line[length - 1] == '*';
  if (!anyBefore && !anyAfter) return {NAME_LINE_EXACT, line, length};

  const char* core = line;
  while (*core == '*') core++;
  // Past this test the core holds a character other than '*', which stops the backward loop below.
  if (*core == '\0') return {NAME_LINE_NONE, core, 0};
  const char* coreEnd = line + length;
  while (coreEnd[-1] == '*') coreEnd--;
  const size_t coreLength = static_cast<size_t>(coreEnd - core);
  if (anyBefore && anyAfter) return {NAME_LINE_CONTAINS, core, coreLength};
  return {anyAfter ? NAME_LINE_BEGINS : NAME_LINE_ENDS, core, coreLength};
}

bool NameLineMatches(const NameLine& line, const char* name, size_t nameLength) {
  const char* core = line.core;
  const size_t coreLength = line.length;
  switch (line.kind) {
    case NAME_LINE_NONE:
      return false;
    case NAME_LINE_EXACT:
      return coreLength == nameLength && std::memcmp(core, name, nameLength) == 0;
    case NAME_LINE_BEGINS:
      return coreLength <= nameLength && std::memcmp(name, core, coreLength) == 0;
    case NAME_LINE_ENDS:
      return coreLength <= nameLength &&
             std::memcmp(name + (nameLength - coreLength), core, coreLength) == 0;
    case NAME_LINE_CONTAINS:
      break;
  }
  // Keeps the unsigned subtraction below from wrapping.
  if (coreLength > nameLength) return false;
  // A contains test over a core that is not terminated where it ends.
  const char* last = name + (nameLength - coreLength);
  // memchr skips to the next core[0] no later than last: for "ann" in "joanna", last is offset 3
  // and the hit at offset 2 matches.
  for (const char* p = name; p <= last; p++) {
    p = static_cast<const char*>(std::memchr(p, core[0], static_cast<size_t>(last - p) + 1));
    if (!p) return false;
    if (std::memcmp(p, core, coreLength) == 0) return true;
  }
  return false;
}
