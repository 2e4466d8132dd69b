#include "screening/caller_id.h"

#include <cstddef>
#include <cstring>

namespace {

struct Keyword {
  const char* word;
  size_t offset;  // field inside CallRecord
  size_t keep;    // characters kept
};

// In this order, ended by an empty entry.
const Keyword kKeywords[] = {
    {"DATE", offsetof(CallRecord, date), 15},
    {"TIME", offsetof(CallRecord, time), 15},
    {"NAME", offsetof(CallRecord, name), 63},
    {"NMBR", offsetof(CallRecord, number), 23},
    {"DDN", offsetof(CallRecord, number), 23},
    {"DDN_NMBR", offsetof(CallRecord, number), 23},
    {"", 0, 0},
};

bool IsDelimiter(char c) { return c == ' ' || c == '='; }

}  // namespace

int ParseCallerIdLine(const char* line, CallRecord* record, CallerIdMarks* marks) {
  if (marks) marks->fieldTaken = false;
  size_t length = std::strlen(line);

  char copy[80];
  std::strncpy(copy, line, 79);
  copy[79] = '\0';

  size_t i = 0;
  while (IsDelimiter(copy[i])) i++;
  size_t tokenStart = i;
  while (copy[i] != '\0' && !IsDelimiter(copy[i])) i++;
  size_t tokenLength = i - tokenStart;
  if (tokenLength == 0) return 0;

  const Keyword* keyword = nullptr;
  for (const Keyword* k = kKeywords; k->word[0] != '\0'; k++) {
    if (SameIgnoringCase(copy + tokenStart, tokenLength, k->word)) {
      keyword = k;
      break;
    }
  }
  if (!keyword) return 0;
  bool isNumber = keyword->offset == offsetof(CallRecord, number);
  bool withheld = marks && marks->numberWithheld;

  // The value starts past the one delimiter that ended the token.
  if (copy[i] == '\0') return 0;
  size_t value = i + 1;
  while (IsDelimiter(copy[value])) value++;

  char* field = reinterpret_cast<char*>(record) + keyword->offset;
  if (copy[value] == '\0') {
    // No value is no field, except that a number line that has its "=" and
    // nothing after it is how a withheld number is sent ("NMBR=" is short
    // enough to fall under the length rule, so that rule comes after this).
    if (!isNumber || !std::memchr(copy + i, '=', value - i)) return 0;
    std::memset(record->number, 0, sizeof record->number);
    withheld = true;
  } else {
    if (length <= 5) return 0;
    std::strncpy(field, copy + value, keyword->keep);
    field[keyword->keep] = '\0';
    if (keyword->offset == offsetof(CallRecord, name)) TrimTrailing(field, ' ');
    if (isNumber) withheld = false;
  }
  if (marks) {
    marks->numberWithheld = withheld;
    marks->fieldTaken = true;
  }

  bool haveNumber = record->number[0] != '\0' || withheld;
  return (record->date[0] != '\0' && record->time[0] != '\0' && haveNumber) ? 1 : 0;
}
