#include "lists/list_edit.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "base/app_context.h"
#include "base/call_log_line.h"
#include "base/log.h"
#include "lists/list_files.h"
#include "lists/list_index.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "platform/clock.h"
#include "base/text.h"

namespace {

// The main window's row buffer.
constexpr size_t kRowSize = 256;
// Longest row text that can be copied to the clipboard.
constexpr size_t kCopyMax = 100;

// Takes the row's text into a terminated buffer of our own and releases the
// row at once, so nothing later can touch it after release.
void TakeRow(RowText& row, char (&text)[kRowSize]) {
  text[0] = '\0';
  if (row) {
    size_t n = strnlen(row.get(), kRowSize - 1);
    std::memcpy(text, row.get(), n);
    text[n] = '\0';
  }
  row.reset();
}

void AlreadyBox(void* window, const char* what) {
  char text[160];
  std::snprintf(text, sizeof text, "%s is already in the database.", what);
  ShowBox(window, text, BOX_ICON_INFORMATION);
}

// The scans' and the insertion's failures: logged, shown, and the action ends.
void ScanError(void* window, const char* text) {
  LogMessage(text, kLogFile);
  ShowBox(window, text, BOX_ICON_WARNING);
}

void SeekBofError(void* window) {
  char text[128];
  std::snprintf(text, sizeof text, "An error occurred seeking to BOF on the database; merrno = %u",
                static_cast<unsigned>(mgeterrno()));
  ScanError(window, text);
}

void SeekBackError(void* window, int start) {
  char text[128];
  std::snprintf(text, sizeof text, "An error occurred seeking to %d on the database; merrno = %u",
                start, static_cast<unsigned>(mgeterrno()));
  ScanError(window, text);
}

void InsertError(void* window) {
  char text[128];
  std::snprintf(text, sizeof text,
                "An error occurred inserting the record on the database; merrno = %u",
                static_cast<unsigned>(mgeterrno()));
  ScanError(window, text);
}

// minsert at the list's position, told to the list's index so the next
// lookup already sees the line. 1 when inserted.
int InsertLine(MemFile* list, const char* text) {
  int32_t at = mtell(list);
  if (minsert(text, list) != 0) return 0;
  ListIndexInserted(list, at, mtell(list) - at);
  return 1;
}

// Inserts text at the list's position. At the end of a list whose last line
// was left without a line end (edited by hand), that line is ended first, so
// the new entry never joins it. 1 when inserted.
int InsertHere(MemFile* list, const char* text, void* window) {
  int32_t length = mlength(list);
  if (mtell(list) == length && length > 0) {
    char last = list->buffer[length - 1];
    if (last != '\r' && last != '\n' && !InsertLine(list, "\r\n")) {
      InsertError(window);
      return 0;
    }
  }
  if (!InsertLine(list, text)) {
    InsertError(window);
    return 0;
  }
  return 1;
}

// What a scan makes of one line of the list, for the entry to insert.
enum ScanStep { SCAN_ON, SCAN_HERE, SCAN_REFUSE };
using ScanRule = ScanStep (*)(const char* line, const char* entry);

// The walk both scans share: from the start, line by line, until the rule
// puts the entry in front of a line or refuses it (a beep, no box); past the
// last line it goes at the end. 1 when inserted.
int InsertInOrder(MemFile* list, const char* entry, void* window, ScanRule rule) {
  if (mseek(list, 0, 0) != 0) {
    SeekBofError(window);
    return 0;
  }
  char line[kListLineRead];
  for (;;) {
    int32_t start = mtell(list);
    if (mgets(line, kListLineRead, list) != 0) return InsertHere(list, entry, window);
    ScanStep step = rule(line, entry);
    if (step == SCAN_ON) continue;
    if (step == SCAN_REFUSE) {
      Front().Beep(BOX_ICON_WARNING);
      return 0;
    }
    if (mseek(list, start, 0) != 0) {
      SeekBackError(window, start);
      return 0;
    }
    return InsertHere(list, entry, window);
  }
}

// Ascending order ignoring letter case; empty lines are never the place.
ScanStep NameRule(const char* line, const char* name) {
  return line[0] != '\0' && CompareIgnoringCase(line, name) > 0 ? SCAN_HERE : SCAN_ON;
}

// Ascending by the ten characters of the number; meeting the same number
// first is a refusal.
ScanStep NumberRule(const char* line, const char* entry) {
  if (std::strlen(line) < 10) return SCAN_ON;
  // strncmp compares the bytes as unsigned values.
  int order = std::strncmp(line, entry, 10);
  if (order == 0) return SCAN_REFUSE;
  return order > 0 ? SCAN_HERE : SCAN_ON;
}

int InsertName(MemFile* list, const char* name, void* window) {
  return InsertInOrder(list, name, window, NameRule);
}

int InsertNumberLine(MemFile* list, const char* text, void* window) {
  return InsertInOrder(list, text, window, NumberRule);
}

// The entry the user is about to be told of goes to disk first, so a crash
// or a power cut after the box loses nothing. A list that cannot be written
// keeps the entry in memory, in use from now on; the one box then says so
// instead of the inserted box, and later adds and the shutdown try the file
// again. what names the entry as the inserted box would.
void SaveAndTell(MemFile* list, const char* what, void* window) {
  char box[320];
  if (SaveListAfterAdd(list)) {
    std::snprintf(box, sizeof box, "%s inserted on database.", what);
    ShowBox(window, box, BOX_ICON_INFORMATION);
    return;
  }
  unsigned code = static_cast<unsigned>(mgeterrno());
  LogPrintf(kLogFile, "Error writing %s, errno = %u", mpath(list), code);
  std::snprintf(box, sizeof box, "%s added, but could not be saved, errno = %u", what, code);
  ShowBox(window, box, BOX_ICON_WARNING);
}

// A name, or a pattern, for the blocked-names list: the duplicate lookup,
// the insertion in order, the count and the one box. The new line's text is
// looked up as a name, so a pattern that a listed line covers (SPAM* under
// *SPAM*) counts as there: a listed line that covers the text blocks every
// name the new line would, so the new line could block no one more.
void AddNameLine(const char* name, void* window) {
  ListFilesRefresh();
  MemFile* list = gApp.blockedNames;
  if (IsBlockedName(name)) {
    AlreadyBox(window, name);
    return;
  }
  if (!InsertName(list, name, window)) return;
  blockedNameCount++;
  SaveAndTell(list, name, window);
}

void AddNumber(RowText row, void* window, ManualVariant variant) {
  bool hadLine = row != nullptr;
  char text[kRowSize];
  TakeRow(row, text);

  ListFilesRefresh();
  MemFile* list = variant == MANUAL_BLOCK_NUMBER ? gApp.blockedNumbers : gApp.friends;
  if (!list) {
    ShowBox(window, "Database not available", BOX_ICON_INFORMATION);
    return;
  }

  CallRecord record;
  std::memset(&record, 0, sizeof record);
  if (hadLine && ParseCallLogLine(text, &record)) {
    DropLongDistanceOne(record.number);
    if (ManualIsDuplicate(variant, record.number)) {
      AlreadyBox(window, record.number);
      return;
    }
  } else {
    // Typed afresh (or a row that is not a call): offer now as the moment.
    char now[9];
    PlatLocalDateTime(record.date, now);
    std::snprintf(record.time, sizeof record.time, "%.5s", now);
  }

  if (!Front().ManualDialog(window, variant, &record)) return;
  CallRecordTerminate(&record);
  // The tick keeps running while the dialog is open, and the file may have
  // been edited meanwhile: take the list afresh.
  ListFilesRefresh();
  list = variant == MANUAL_BLOCK_NUMBER ? gApp.blockedNumbers : gApp.friends;
  if (!list) return;

  char entry[kListLineRead];
  std::snprintf(entry, sizeof entry, "%s  %s  %s", record.number, record.date, record.name);
  if (!InsertNumberLine(list, entry, window)) return;

  char what[160];
  if (variant == MANUAL_BLOCK_NUMBER) {
    blockedNumberCount++;
    std::snprintf(what, sizeof what, "%.10s", entry);
  } else {
    friendCount++;
    std::snprintf(what, sizeof what, "%s / %s", record.number, record.name);
  }
  SaveAndTell(list, what, window);
}

}  // namespace

void CopyNumber(void* window, RowText line) {
  char text[kRowSize];
  TakeRow(line, text);

  CallRecord record;
  if (text[0] == '\0' || std::strlen(text) > kCopyMax || !ParseCallLogLine(text, &record)) {
    Front().Beep(BOX_ICON_WARNING);
    return;
  }
  DropLongDistanceOne(record.number);
  if (!Front().ClipboardSetText(window, record.number)) Front().Beep(BOX_ICON_WARNING);
}

void AddBlockedName(RowText line, void* window) {
  char text[kRowSize];
  TakeRow(line, text);

  if (!gApp.blockedNames) {
    ShowBox(window, "Database not available", BOX_ICON_INFORMATION);
    return;
  }
  CallRecord record;
  // A call without a name has nothing to block: refused like a row that is
  // not a call, rather than reported as inserted with no entry.
  if (!ParseCallLogLine(text, &record) || record.name[0] == '\0') {
    Front().Beep(BOX_ICON_WARNING);
    return;
  }
  AddNameLine(record.name, window);
}

void AddBlockedNamePattern(const char* pattern, void* window) {
  if (!gApp.blockedNames) {
    ShowBox(window, "Database not available", BOX_ICON_INFORMATION);
    return;
  }
  if (!NamePatternAccepted(pattern)) {
    Front().Beep(BOX_ICON_WARNING);
    return;
  }
  AddNameLine(pattern, window);
}

bool NamePatternAccepted(const char* pattern) {
  return pattern && pattern[0] != '\0' && std::strlen(pattern) <= kNamePatternMax &&
         !IsStarsOnly(pattern);
}

void AddBlockedNumber(RowText line, void* window) {
  AddNumber(std::move(line), window, MANUAL_BLOCK_NUMBER);
}

void AddFriend(RowText line, void* window) { AddNumber(std::move(line), window, MANUAL_FRIEND); }

int ManualCheckFields(const char* date, const char* time, const char* name, const char* number) {
  if (!date || std::strlen(date) != 8) return MANUAL_FIELD_DATE;
  if (!time || std::strlen(time) != 5) return MANUAL_FIELD_TIME;
  if (!name || name[0] == '\0') return MANUAL_FIELD_NAME;
  if (!number || std::strlen(number) != 10) return MANUAL_FIELD_NUMBER;
  return 0;
}

int ManualIsDuplicate(ManualVariant variant, const char* number) {
  if (!number) return 0;
  if (variant == MANUAL_FRIEND) return IsFriend(number, nullptr);
  char unused[64];
  return IsBlockedNumber(number, unused);
}
