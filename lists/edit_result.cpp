/*
 * Builds the results that list edits return and later turns one into a box, a beep or nothing; a
 * failed write-back is logged while the result is built, not when it is told.
 */
#include "lists/edit_result.h"

#include <utility>

#include "base/front_end.h"
#include "base/log.h"
#include "lists/memfile.h"

EditResult EditUnchanged(EditOutcome outcome, std::string text, bool beep) {
  EditResult result;
  result.outcome = outcome;
  result.text = std::move(text);
  result.beep = beep;
  return result;
}

EditResult EditNoList() { return EditUnchanged(EditOutcome::kNoList, "Database not available"); }

std::string AlreadyListedText(const std::string& what) {
  return what + " is already in the database.";
}

std::string NotListedText(const std::string& what) { return what + " is not in the database."; }

EditResult EditDone(MemFile* list, EditOutcome outcome, const std::string& what, bool saved) {
  EditResult result;
  result.outcome = outcome;
  result.saved = saved;
  // Any outcome other than kAdded gets the removal wording.
  const bool added = outcome == EditOutcome::kAdded;
  if (saved) {
    result.text = what + (added ? " inserted on database." : " removed from database.");
    return result;
  }
  // Taken first: SaveListAfterAdd writes this list last, so the errno is still its own.
  result.saveErrno = static_cast<unsigned>(mgeterrno());
  LogPrintf(kLogFile, "Error writing %s, errno = %u", mpath(list), result.saveErrno);
  result.text = what + (added ? " added" : " removed") +
                ", but could not be saved, errno = " + std::to_string(result.saveErrno);
  return result;
}

void TellEdit(const EditResult& result) {
  if (result.outcome == EditOutcome::kCancelled) return;
  if (result.beep) {
    Front().Beep(BOX_ICON_WARNING);
    return;
  }
  // saved counts only after a change: kNoList also has saved false, yet gets the information icon.
  bool failed = result.outcome == EditOutcome::kFailed || (result.Changed() && !result.saved);
  ShowBox(result.text.c_str(), failed ? BOX_ICON_WARNING : BOX_ICON_INFORMATION);
}
