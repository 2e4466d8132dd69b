// What a list edit came to, for whoever asked for it: the window's actions
// tell it with their box or beep (TellEdit), vexor-ctl answers with its text
// and an exit code chosen from the outcome (app/control_commands.h). The
// edits themselves (lists/list_edit.h, lists/list_remove.h) show nothing; the
// log lines of a failure are theirs, written where it happened.
//
// UI thread only, like the lists.
#pragma once

#include <string>

struct MemFile;

enum class EditOutcome {
  kAdded,          // the entry went into the list; saved says whether to disk
  kRemoved,        // every entry of it left the list; saved says whether to disk
  kAlreadyListed,  // an add found the entry there already: nothing changed
  kNotListed,      // a removal found no entry of it: nothing changed
  kRefused,        // not an entry the list takes (a failed check): nothing changed
  kFailed,         // a scan or the insertion failed (logged): nothing changed
  kNoList,         // the list is not available for this run
  kCancelled,      // the add dialog was cancelled or could not be shown
};

struct EditResult {
  EditOutcome outcome = EditOutcome::kCancelled;
  // The window's box says it, or, where the window only beeps, the reason in
  // words; vexor-ctl's answer either way.
  std::string text;
  // The window beeps instead of showing text (a refusal, or a number met
  // again by the insertion's scan).
  bool beep = false;
  // kAdded, kRemoved: whether the list's file was written; when it was not,
  // the errno of the failed write (the change is in use all the same).
  bool saved = false;
  unsigned saveErrno = 0;
  // A refusal by the add dialog's checks: the field at fault (ManualField).
  int field = 0;

  // Added or removed (in use from the next lookup on).
  bool Changed() const {
    return outcome == EditOutcome::kAdded || outcome == EditOutcome::kRemoved;
  }
  // Changed, and on disk.
  bool Done() const { return Changed() && saved; }
};

// An edit that changed nothing: outcome, told by text (or, with beep, by
// the window's beep only).
EditResult EditUnchanged(EditOutcome outcome, std::string text, bool beep = false);
// kNoList: "Database not available".
EditResult EditNoList();

// "%s is already in the database." and "%s is not in the database." of what.
std::string AlreadyListedText(const std::string& what);
std::string NotListedText(const std::string& what);

// A change made to list (kAdded or kRemoved, what naming the entry as its
// box does), once the write-back (SaveListAfterAdd) was tried: saved gives
// "%s inserted on database." or "%s removed from database."; not saved,
// "Error writing <path>, errno = N" goes to the program log and the text
// says "... added, but could not be saved, errno = N" (or removed).
EditResult EditDone(MemFile* list, EditOutcome outcome, const std::string& what, bool saved);

// Tells result as the window's list actions do: a box titled "Vexor"
// (information, or warning for a failure and for a change that could not be
// saved), or a warning beep; nothing for kCancelled. The front end places
// the box over the window that asked for the edit.
void TellEdit(const EditResult& result);
