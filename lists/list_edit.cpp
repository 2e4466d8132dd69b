#include "lists/list_edit.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "base/call_log_line.h"
#include "base/log.h"
#include "base/result.h"
#include "base/session.h"
#include "base/text.h"
#include "lists/list_files.h"
#include "lists/list_index.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "platform/clock.h"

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

// The scans' and the insertion's failures: logged here, shown by the
// window's action, and the action ends.
EditResult ScanError(const char* text) {
  LogMessage(text, kLogFile);
  return EditUnchanged(EditOutcome::kFailed, text);
}

EditResult SeekBofError() {
  char text[128];
  std::snprintf(text, sizeof text, "An error occurred seeking to BOF on the database; merrno = %u",
                static_cast<unsigned>(mgeterrno()));
  return ScanError(text);
}

EditResult SeekBackError(int start) {
  char text[128];
  std::snprintf(text, sizeof text, "An error occurred seeking to %d on the database; merrno = %u",
                start, static_cast<unsigned>(mgeterrno()));
  return ScanError(text);
}

EditResult InsertError() {
  char text[128];
  std::snprintf(text, sizeof text,
                "An error occurred inserting the record on the database; merrno = %u",
                static_cast<unsigned>(mgeterrno()));
  return ScanError(text);
}

// minsert at the list's position, told to the list's index so the next
// lookup already sees the line. 1 when inserted.
int InsertLine(MemFile* list, const char* text) {
  int32_t at = mtell(list);
  if (minsert(text, list) == kMemFailed) return 0;
  ListIndexInserted(list, at, mtell(list) - at);
  return 1;
}

// Inserts text at the list's position. At the end of a list whose last line
// was left without a line end (edited by hand), that line is ended first, so
// the new entry never joins it. False, with *failure set, when it failed.
bool InsertHere(MemFile* list, const char* text, EditResult* failure) {
  int32_t length = mlength(list);
  if (mtell(list) == length && length > 0) {
    char last = list->buffer[length - 1];
    if (last != '\r' && last != '\n' && !InsertLine(list, "\r\n")) {
      *failure = InsertError();
      return false;
    }
  }
  if (!InsertLine(list, text)) {
    *failure = InsertError();
    return false;
  }
  return true;
}

// What a scan makes of one line of the list, for the entry to insert.
enum ScanStep { SCAN_ON, SCAN_HERE, SCAN_REFUSE };
using ScanRule = ScanStep (*)(const char* line, const char* entry);

// The walk both scans share: from the start, line by line, until the rule
// puts the entry in front of a line or refuses it (a beep, no box, whose
// reason is refusal); past the last line it goes at the end. True when
// inserted, else *failure says why not.
bool InsertInOrder(MemFile* list, const char* entry, ScanRule rule, const std::string& refusal,
                   EditResult* failure) {
  if (mseek(list, 0, 0) != kFlagDone) {
    *failure = SeekBofError();
    return false;
  }
  char line[kListLineRead];
  for (;;) {
    int32_t start = mtell(list);
    if (mgets(line, kListLineRead, list) != 0) return InsertHere(list, entry, failure);
    ScanStep step = rule(line, entry);
    if (step == SCAN_ON) continue;
    if (step == SCAN_REFUSE) {
      *failure = EditUnchanged(EditOutcome::kAlreadyListed, refusal, true);
      return false;
    }
    if (mseek(list, start, 0) != kFlagDone) {
      *failure = SeekBackError(start);
      return false;
    }
    return InsertHere(list, entry, failure);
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

// The entry the user is about to be told of goes to disk first, so a crash
// or a power cut after the box loses nothing. A list that cannot be written
// keeps the entry in memory, in use from now on; the one box then says so
// instead of the inserted box, and later adds and the shutdown try the file
// again. what names the entry as the inserted box would.
EditResult Saved(Session& session, MemFile* list, const std::string& what) {
  return EditDone(list, EditOutcome::kAdded, what, SaveListAfterAdd(session, list) != 0);
}

// A name, or a pattern, for the blocked-names list: the duplicate lookup,
// the insertion in order, the count and the result. The new line's text is
// looked up as a name, so a pattern that a listed line covers (SPAM* under
// *SPAM*) counts as there: a listed line that covers the text blocks every
// name the new line would, so the new line could block no one more.
EditResult AddNameLine(Session& session, const char* name) {
  ListFilesRefresh(session);
  MemFile* list = session.app.blockedNames;
  if (IsBlockedName(session, name)) {
    return EditUnchanged(EditOutcome::kAlreadyListed, AlreadyListedText(name));
  }
  EditResult failure;
  // The names scan refuses nothing.
  if (!InsertInOrder(list, name, NameRule, "", &failure)) return failure;
  session.blockedNameCount++;
  return Saved(session, list, name);
}

// Nothing was added and nothing is told: the dialog was cancelled.
EditResult NotAdded() { return EditUnchanged(EditOutcome::kCancelled, "Not added."); }

MemFile* NumberList(const Session& session, ManualVariant variant) {
  return variant == MANUAL_BLOCK_NUMBER ? session.app.blockedNumbers : session.app.friends;
}

EditResult AddNumber(Session& session, RowText row, ManualVariant variant) {
  CallRecord record;
  EditResult ended;
  if (!NumberEntryStart(session, variant, std::move(row), &record, &ended)) return ended;
  if (!Front().ManualDialog(session, variant, &record)) return NotAdded();
  return AddNumberEntry(session, variant, &record);
}

}  // namespace

void CopyNumber(RowText line) {
  char text[kRowSize];
  TakeRow(line, text);

  CallRecord record;
  if (text[0] == '\0' || std::strlen(text) > kCopyMax || !ParseCallLogLine(text, &record)) {
    Front().Beep(BOX_ICON_WARNING);
    return;
  }
  DropLongDistanceOne(record.number);
  if (!Front().ClipboardSetText(record.number)) Front().Beep(BOX_ICON_WARNING);
}

EditResult AddBlockedName(Session& session, RowText line) {
  char text[kRowSize];
  TakeRow(line, text);

  EditResult result;
  CallRecord record;
  if (!session.app.blockedNames) {
    result = EditNoList();
  } else if (!ParseCallLogLine(text, &record) || record.name[0] == '\0') {
    // A call without a name has nothing to block: refused like a row that
    // is not a call, rather than reported as inserted with no entry.
    result = EditUnchanged(EditOutcome::kRefused, "Not a call with a name.", true);
  } else {
    result = AddNameLine(session, record.name);
  }
  TellEdit(result);
  return result;
}

EditResult AddBlockedNamePattern(Session& session, const char* pattern) {
  EditResult result = AddNamePattern(session, pattern);
  TellEdit(result);
  return result;
}

EditResult AddNamePattern(Session& session, const char* pattern) {
  if (!session.app.blockedNames) return EditNoList();
  if (!NamePatternAccepted(pattern)) {
    return EditUnchanged(EditOutcome::kRefused,
                         std::string("Not a name to block: ") + (pattern ? pattern : ""), true);
  }
  return AddNameLine(session, pattern);
}

bool NamePatternAccepted(const char* pattern) {
  return pattern && pattern[0] != '\0' && std::strlen(pattern) <= kNamePatternMax &&
         !IsStarsOnly(pattern);
}

EditResult AddBlockedNumber(Session& session, RowText line) {
  EditResult result = AddNumber(session, std::move(line), MANUAL_BLOCK_NUMBER);
  TellEdit(result);
  return result;
}

EditResult AddFriend(Session& session, RowText line) {
  EditResult result = AddNumber(session, std::move(line), MANUAL_FRIEND);
  TellEdit(result);
  return result;
}

bool NumberEntryStart(Session& session, ManualVariant variant, RowText row, CallRecord* record,
                      EditResult* ended) {
  bool hadLine = row != nullptr;
  char text[kRowSize];
  TakeRow(row, text);

  ListFilesRefresh(session);
  if (!NumberList(session, variant)) {
    *ended = EditNoList();
    return false;
  }
  std::memset(record, 0, sizeof *record);
  if (hadLine && ParseCallLogLine(text, record)) {
    DropLongDistanceOne(record->number);
    if (ManualIsDuplicate(session, variant, record->number)) {
      *ended = EditUnchanged(EditOutcome::kAlreadyListed, AlreadyListedText(record->number));
      return false;
    }
  } else {
    // Typed afresh (or a row that is not a call): offer now as the moment.
    char now[9];
    PlatLocalDateTime(record->date, now);
    std::snprintf(record->time, sizeof record->time, "%.5s", now);
  }
  return true;
}

bool ManualEntryRefused(const Session& session, ManualVariant variant, const char* date,
                        const char* time, const char* name, const char* number,
                        EditResult* refusal) {
  int field = ManualCheckFields(date, time, name, number);
  if (field != 0) {
    const char* reason = field == MANUAL_FIELD_DATE   ? "The date must be 8 characters."
                         : field == MANUAL_FIELD_TIME ? "The time must be 5 characters."
                         : field == MANUAL_FIELD_NAME ? "A name is needed."
                                                      : "The number must be 10 digits.";
    *refusal = EditUnchanged(EditOutcome::kRefused, reason);
    refusal->field = field;
    return true;
  }
  if (ManualIsDuplicate(session, variant, number)) {
    *refusal = EditUnchanged(EditOutcome::kAlreadyListed, AlreadyListedText(number));
    return true;
  }
  return false;
}

EditResult AddNumberEntry(Session& session, ManualVariant variant, CallRecord* record) {
  CallRecordTerminate(record);
  // The tick keeps running while the dialog is open, and the file may have
  // been edited meanwhile: take the list afresh.
  ListFilesRefresh(session);
  MemFile* list = NumberList(session, variant);
  // Refreshed in place, the list stays; were it gone, nothing is told.
  if (!list) return NotAdded();

  char entry[kListLineRead];
  std::snprintf(entry, sizeof entry, "%s  %s  %s", record->number, record->date, record->name);
  EditResult failure;
  // Met in the scan, the number is there already (the beep's reason).
  if (!InsertInOrder(list, entry, NumberRule, AlreadyListedText(record->number), &failure)) {
    return failure;
  }

  char what[160];
  if (variant == MANUAL_BLOCK_NUMBER) {
    session.blockedNumberCount++;
    std::snprintf(what, sizeof what, "%.10s", entry);
  } else {
    session.friendCount++;
    std::snprintf(what, sizeof what, "%s / %s", record->number, record->name);
  }
  return Saved(session, list, what);
}

int ManualCheckFields(const char* date, const char* time, const char* name, const char* number) {
  if (!date || std::strlen(date) != 8) return MANUAL_FIELD_DATE;
  if (!time || std::strlen(time) != 5) return MANUAL_FIELD_TIME;
  if (!name || name[0] == '\0') return MANUAL_FIELD_NAME;
  if (!number || std::strlen(number) != 10) return MANUAL_FIELD_NUMBER;
  return 0;
}

int ManualIsDuplicate(const Session& session, ManualVariant variant, const char* number) {
  if (!number) return 0;
  if (variant == MANUAL_FRIEND) return IsFriend(session, number, nullptr);
  char unused[64];
  return IsBlockedNumber(session, number, unused);
}
