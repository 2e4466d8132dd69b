#include "lists/lookups.h"

#include <cstring>

#include "base/session.h"
#include "base/log.h"
#include "lists/list_files.h"
#include "lists/list_index.h"
#include "lists/list_lines.h"
#include "lists/memfile.h"
#include "base/text.h"

namespace {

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

// The first line of list whose entry covers wanted, read into line (count
// kListLineRead), the position after it; false with the position at the end
// when there is none. The index answers where it can, the scan otherwise.
bool ReadFirstNumberLine(MemFile* list, const char* wanted, char* line) {
  int32_t at = ListIndexFirstNumber(list, wanted);
  if (at == kListIndexNone) at = ScanNumberLines(list, wanted);
  if (at < 0 || mseek(list, at, 0) != 0 || mgets(line, kListLineRead, list) != 0) {
    mseek(list, 0, 2);
    return false;
  }
  return true;
}

}  // namespace

int IsFriend(const Session& session, const char* number, char* nameBuffer) {
  MemFile* const friends = session.app.friends;
  if (nameBuffer) nameBuffer[0] = '\0';
  if (!friends || ListLookupSkipped(session, friends, session.friendCount) || !number) return 0;
  if (mseek(friends, 0, 0) != 0) return 0;
  // The lists hold numbers without the long-distance 1.
  const char* wanted = WithoutLongDistanceOne(number);

  char line[kListLineRead];
  if (!ReadFirstNumberLine(friends, wanted, line)) return 0;
  if (nameBuffer) CopyName(nameBuffer, FriendName(line));
  return 1;
}

int IsBlockedName(const Session& session, const char* name) {
  MemFile* const blockedNames = session.app.blockedNames;
  if (!blockedNames || !name) return 0;
  if (mseek(blockedNames, 0, 0) != 0) return 0;
  int32_t found = ListIndexNameMatches(blockedNames, name);
  if (found == kListIndexNone) return ScanNameLines(blockedNames, name);
  mseek(blockedNames, 0, 2);
  return found;
}

bool IsStarsOnly(const char* text) { return text && ReadNameLine(text).kind == NAME_LINE_NONE; }

int IsBlockedNumber(const Session& session, const char* number, char* nameBuffer) {
  MemFile* const blockedNumbers = session.app.blockedNumbers;
  char unused[64];
  if (!nameBuffer) nameBuffer = unused;
  nameBuffer[0] = '\0';
  if (!blockedNumbers || ListLookupSkipped(session, blockedNumbers, session.blockedNumberCount) ||
      !number) {
    return 0;
  }
  if (mseek(blockedNumbers, 0, 0) != 0) return 0;
  if (std::strlen(number) > 31) return 0;
  const char* wanted = WithoutLongDistanceOne(number);

  char line[kListLineRead];
  if (!ReadFirstNumberLine(blockedNumbers, wanted, line)) return 0;
  CopyName(nameBuffer, std::strlen(line) >= 23 ? line + 22 : "(noname)");
  return 1;
}

int32_t ScanNumberLines(MemFile* list, const char* wanted) {
  if (!list || !wanted || mseek(list, 0, 0) != 0) return -1;
  char line[kListLineRead];
  for (int32_t at = mtell(list); mgets(line, kListLineRead, list) == 0; at = mtell(list)) {
    if (IsNumberEntry(line) && EntryCovers(line, wanted)) return at;
  }
  return -1;
}

int ScanNameLines(MemFile* list, const char* name) {
  if (!list || !name || mseek(list, 0, 0) != 0) return 0;
  const size_t nameLength = std::strlen(name);
  char line[kListLineRead];
  while (mgets(line, kListLineRead, list) == 0) {
    if (NameLineMatches(ReadNameLine(line), name, nameLength)) return 1;
  }
  return 0;
}

int LookupAreaCode(const Session& session, const char* number) {
  MemFile* const areaCodes = session.app.areaCodes;
  if (!areaCodes || !number) return 0;
  const char* ten = WithoutLongDistanceOne(number);
  if (std::strlen(ten) != 10) return 0;
  char code[4];
  std::memcpy(code, ten, 3);
  code[3] = '\0';
  if (mseek(areaCodes, 0, 0) != 0) return 0;

  char line[kListLineRead];
  char expanded[256];
  while (mgets(line, kListLineRead, areaCodes) == 0) {
    if (line[0] == '\0' || line[0] == ';') continue;
    ExpandTabs(line, expanded, sizeof expanded);
    if (std::strlen(expanded) < 26) continue;
    if (std::strncmp(line, code, 3) == 0) {
      // The description is the file's own text: a message, never a format.
      LogMessage(expanded + 24, kLogShown);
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
