/*
 * Fills a zeroed call record from a few fields, cutting each string to its buffer, and takes the
 * local date and time from the clock unless the fields give them.
 */
#include "support/call_outcome.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"

CallOutcome MakeOutcome(const OutcomeFields& fields) {
  CallOutcome outcome;
  std::memset(&outcome, 0, sizeof outcome);
  std::snprintf(outcome.call.number, sizeof outcome.call.number, "%s", fields.number);
  std::snprintf(outcome.call.name, sizeof outcome.call.name, "%s", fields.name);
  std::snprintf(outcome.call.date, sizeof outcome.call.date, "%s", fields.modemDate);
  std::snprintf(outcome.call.time, sizeof outcome.call.time, "%s", fields.modemTime);
  outcome.decision = fields.decision;
  outcome.answered = fields.answered;
  std::snprintf(outcome.line, sizeof outcome.line, "%s", fields.line);
  PlatLocalDateTime(outcome.localDate, outcome.localTime);
  // The clock's values are already in place, so either one can be replaced alone and the other
  // stays.
  if (fields.localDate) std::snprintf(outcome.localDate, sizeof outcome.localDate, "%s", fields.localDate);
  if (fields.localTime) std::snprintf(outcome.localTime, sizeof outcome.localTime, "%s", fields.localTime);
  return outcome;
}
