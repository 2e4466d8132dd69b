// A screened call as the call events hand it to their listeners, for the
// tests of those listeners. One thread, no state.
#pragma once

#include "base/call_events.h"

struct OutcomeFields {
  const char* number = "";
  const char* name = "";
  CallDecision decision = CALL_ALLOWED;
  bool answered = false;
  const char* modemDate = "0321";  // as the caller-ID block gives them
  const char* modemTime = "1405";
  const char* line = "";           // the line's name
  // The local clock's when null ("MM/DD/YY", "HH:MM:SS").
  const char* localDate = nullptr;
  const char* localTime = nullptr;
};

CallOutcome MakeOutcome(const OutcomeFields& fields);
