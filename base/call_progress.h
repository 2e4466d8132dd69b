// What is known of a call while its lines come in, beside its record
// (base/call_record.h): the caller-ID parse's marks and the RINGs so far.
// Plain values; the screening floor's parser (screening/caller_id.h) and
// ring tracker (screening/ring_tracker.h) say what they mean, and whoever
// assembles a call keeps them (the tick keeps the session's).
#pragma once

// What a caller that assembles calls line by line keeps beside its record;
// zero it whenever the record is cleared. The parser keeps nothing itself.
struct CallerIdMarks {
  // The record's number line came without a value: the number is withheld
  // and the record is complete on its date and time.
  bool numberWithheld;
  // Set by every parse: the line was a caller-ID field and was stored.
  bool fieldTaken;
};

// The call ringing now: its RINGs and whether a caller-ID field came with it.
struct RingTracker {
  int rings = 0;
  bool hadField = false;
  long long lastMs = 0;  // the last RING or field (PlatMonotonicMs)
};
