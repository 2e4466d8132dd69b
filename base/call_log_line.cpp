#include "base/call_log_line.h"

#include <cstring>

#include "base/text.h"

// The columns do not overlap, and the longest name and its NUL fit.
static_assert(kCallLineNumber + kCallLineNumberWritten <= kCallLineDate);
static_assert(kCallLineNumberWritten < sizeof(CallRecord::number));
static_assert(kCallLineDate + kCallLineDateLength <= kCallLineTime);
static_assert(kCallLineTime + kCallLineTimeLength <= kCallLineName);
static_assert(kCallLineName + sizeof(CallRecord::name) <= kCallLineSize);

namespace {

// Copies one character of a short field into the line; false once the field's
// terminator was copied, which ends the line there.
bool PutChar(char* line, size_t column, char ch) {
  line[column] = ch;
  return ch != '\0';
}

// The field's first count characters at column onward, stopping at its end.
bool PutField(char* line, size_t column, const char* field, size_t count) {
  for (size_t i = 0; i < count; i++) {
    if (!PutChar(line, column + i, field[i])) return false;
  }
  return true;
}

// Columns [start, start + count) of a line of length, as a terminated text;
// columns past the end of the line are empty.
void CopyColumns(char* destination, const char* line, size_t length, size_t start, size_t count) {
  size_t n = 0;
  if (start < length) n = length - start < count ? length - start : count;
  std::memcpy(destination, line + start, n);
  destination[n] = '\0';
}

}  // namespace

void FormatCallLogLine(const CallRecord* record, const char* today, char line[kCallLineSize]) {
  std::memset(line, ' ', kCallLineSize);

  size_t numberLength = strnlen(record->number, kCallLineNumberWritten);
  std::memcpy(line + kCallLineNumber, record->number, numberLength);

  // The caller-ID date is four digits, month then day, and the time four,
  // hour then minute; the year is today's, as the caller-ID date has none.
  // Only their first four characters count; a shorter one ends the line at
  // its terminator. Each separator stands just before the part it leads to.
  if (!PutField(line, kCallLineDate + kDateMonth, record->date, 2)) return;
  line[kCallLineDate + kDateDay - 1] = '/';
  if (!PutField(line, kCallLineDate + kDateDay, record->date + 2, 2)) return;
  line[kCallLineDate + kDateYear - 1] = '/';
  if (!PutField(line, kCallLineDate + kDateYear, today + kDateYear, 2)) return;
  if (!PutField(line, kCallLineTime + kTimeHour, record->time, 2)) return;
  line[kCallLineTime + kTimeMinute - 1] = ':';
  if (!PutField(line, kCallLineTime + kTimeMinute, record->time + 2, 2)) return;

  size_t nameLength = strnlen(record->name, sizeof record->name - 1);
  std::memcpy(line + kCallLineName, record->name, nameLength);
  line[kCallLineName + nameLength] = '\0';
}

int ParseCallLogLine(const char* line, CallRecord* record) {
  if (!line || !record) return 0;
  size_t length = std::strlen(line);
  if (length < kCallLineReadMin || length > kCallLineReadMax) return 0;

  std::memset(record, 0, sizeof *record);
  CopyColumns(record->date, line, length, kCallLineDate, kCallLineDateLength);
  CopyColumns(record->time, line, length, kCallLineTime, kCallLineTimeLength);
  CopyColumns(record->name, line, length, kCallLineName, sizeof record->name - 1);
  CopyColumns(record->number, line, length, kCallLineNumber, kCallLineNumberRead);
  TrimTrailing(record->number, ' ');
  return IsAllDigits(record->number);
}
