#include "screening/screen_call.h"

#include <cstdio>
#include <cstring>

#include "base/session.h"
#include "base/log.h"
#include "lists/list_files.h"
#include "lists/lookups.h"

namespace {

// Toll-free area codes, blocked when hang800 is on. Fixed; no setting adds one.
constexpr int kTollFree[] = {800, 822, 833, 844, 855, 866, 877, 880, 881, 882, 888};

bool IsTollFree(int areaCode) {
  for (int code : kTollFree) {
    if (code == areaCode) return true;
  }
  return false;
}

enum CallerAbsence { NUMBER_GIVEN, NUMBER_PRIVATE, NUMBER_UNAVAILABLE };

// Why the call has no usable number, by the rules in the header.
CallerAbsence AbsenceOf(const char* number, const char* name) {
  if (std::strcmp(number, "P") == 0) return NUMBER_PRIVATE;
  if (std::strcmp(number, "O") == 0) return NUMBER_UNAVAILABLE;
  if (number[0] != '\0') return NUMBER_GIVEN;
  return std::strcmp(name, "O") == 0 ? NUMBER_UNAVAILABLE : NUMBER_PRIVATE;
}

// A block the log does not tell: its reason for the call's listeners only.
int Unlogged(char* reason, const char* why) {
  std::snprintf(reason, kScreenReasonSize, "%s", why);
  return SCREEN_BLOCK;
}

}  // namespace

int ScreenCall(Session& session, const CallRecord* record, int areaCode, char* reason) {
  const AppContext& app = session.app;
  char unused[kScreenReasonSize];
  char* text = reason ? reason : unused;
  text[0] = '\0';
  if (!record) return SCREEN_RING;
  CallRecord call = *record;
  CallRecordTerminate(&call);
  // A list file edited by hand counts from the next call.
  ListFilesRefresh(session);
  const char* name = call.name;
  const char* number = call.number;

  // The names are at most 63 characters, so every log text fits.
  char listName[64];
  if (IsFriend(session, number, listName)) {
    std::snprintf(text, kScreenReasonSize, "Friend: %s", listName);
    LogMessage(text, kLogShown);
    return SCREEN_FRIEND;
  }
  if (IsBlockedName(session, name)) {
    std::snprintf(text, kScreenReasonSize, "Blocked Name: %s", name);
    LogMessage(text, kLogShown);
    return SCREEN_BLOCK;
  }
  if (IsBlockedNumber(session, number, listName)) {
    std::snprintf(text, kScreenReasonSize, "Blocked Number: %s", listName);
    LogMessage(text, kLogShown);
    return SCREEN_BLOCK;
  }
  if (app.hang800 && IsTollFree(areaCode)) return Unlogged(text, "Toll free");
  if (app.hang900 && (areaCode == 900 || areaCode == 976)) return Unlogged(text, "Premium rate");
  // A withheld number is empty, and so is the name of a caller who sends
  // none: those two are not a name made of the number.
  if (app.nameEqNumber && number[0] != '\0' && std::strcmp(name, number) == 0) {
    return Unlogged(text, "Name is number");
  }
  CallerAbsence absence = AbsenceOf(number, name);
  if (app.blockPrivate && absence == NUMBER_PRIVATE) {
    std::snprintf(text, kScreenReasonSize, "%s", "Blocked Private Caller");
    LogMessage(text, kLogShown);
    return SCREEN_BLOCK;
  }
  if (app.blockUnavailable && absence == NUMBER_UNAVAILABLE) {
    std::snprintf(text, kScreenReasonSize, "%s", "Blocked Unavailable Caller");
    LogMessage(text, kLogShown);
    return SCREEN_BLOCK;
  }
  return SCREEN_RING;
}
