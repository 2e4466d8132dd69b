// List editing: the actions of the main window that grow the lists (block a
// number or a name, add a friend) or copy a number to the clipboard, each
// reading its row back as a call-log line.
//
// UI thread only. The row text that the main window hands over (a 256-byte
// buffer) is owned by the action, which releases it before any dialog opens.
// Beeps, boxes, the clipboard and the add dialog go through the FrontEnd,
// which places them over the window that asked for the action.
//
// Each edit works on the lists of the session it is given. Each add is made
// on the file as it is on disk (ListFilesRefresh first, and again after the
// add dialog) and writes its list file at once (lists/list_files.h). When
// that fails the entry stays in use, and the one box after the add says it
// could not be saved, with the errno, in place of the inserted box.
//
// Every add gives its EditResult (lists/edit_result.h). The window's actions
// tell it themselves, with TellEdit; the edits below them show nothing, so
// vexor-ctl's commands make the same adds and answer with the result.
#pragma once

#include <memory>

#include "base/call_log_line.h"  // ParseCallLogLine reads a row back
#include "base/call_record.h"
#include "base/front_end.h"
#include "lists/edit_result.h"

struct Session;

using RowText = std::unique_ptr<char[]>;

// The longest name pattern the File menu's entry takes (characters).
constexpr size_t kNamePatternMax = 63;

// The window's actions: each tells its result (TellEdit) and gives it.
void CopyNumber(RowText line);
EditResult AddBlockedName(Session& session, RowText line);
// File menu's name pattern, typed in its dialog: added like a blocked name,
// through the same duplicate check and boxes. Text that NamePatternAccepted
// refuses is refused with a beep.
EditResult AddBlockedNamePattern(Session& session, const char* pattern);
// Whether the pattern entry takes text: not empty, at most kNamePatternMax
// characters, and not stars alone (a line that would block no one).
bool NamePatternAccepted(const char* pattern);
EditResult AddBlockedNumber(Session& session, RowText line);  // line may be empty: File menu
EditResult AddFriend(Session& session, RowText line);         // line may be empty: File menu

// --- The same edits without the window: each gives its result, shows nothing.

// A name or pattern for the blocked names, as AddBlockedNamePattern.
EditResult AddNamePattern(Session& session, const char* pattern);
// The add dialog's starting record for a number of the variant: the row's
// call read back (the long-distance 1 dropped) when it is one, else now as
// the moment and what the row's columns gave. False, with *ended set, when
// the add ends before the dialog (no list; the row's number already there).
bool NumberEntryStart(Session& session, ManualVariant variant, RowText row, CallRecord* record,
                      EditResult* ended);
// What the add dialog's OK would do with these fields, the number as typed:
// true with *refusal set when it refuses them, either for the first field
// failing ManualCheckFields (kRefused, its field and its reason) or for a
// number on the variant's list already (kAlreadyListed).
bool ManualEntryRefused(const Session& session, ManualVariant variant, const char* date,
                        const char* time, const char* name, const char* number,
                        EditResult* refusal);
// After the dialog's OK: record's entry ("NUMBER  DATE  NAME") into the
// variant's list in order, the count raised, the file written.
EditResult AddNumberEntry(Session& session, ManualVariant variant, CallRecord* record);

// The add dialog's fields as its checks name them: the ids of its controls.
enum ManualField {
  MANUAL_FIELD_DATE = 1000,
  MANUAL_FIELD_TIME = 1001,
  MANUAL_FIELD_NAME = 1002,
  MANUAL_FIELD_NUMBER = 1003,
};

// The add dialog's checks on OK, in order: date 8 characters, time 5, name not
// empty, number 10. Gives 0 when all pass, else the ManualField of the first
// failing field.
int ManualCheckFields(const char* date, const char* time, const char* name, const char* number);
// The add dialog's duplicate lookup for its variant: 1 when number is on the
// list already.
int ManualIsDuplicate(const Session& session, ManualVariant variant, const char* number);
