// One call: four fixed-size NUL-terminated fields.
//
// From caller-ID lines the date is normally four digits (month, day) and the
// time four digits (hour, minute); read back from a call-log line or typed in
// the add dialog, the date is "MM/DD/YY" and the time "HH:MM". A record is
// complete when date, time and number are non-empty. A plain value: whoever
// holds one owns it, and copies cross threads only through the call-log
// writer's guarded queue.
#pragma once

struct CallRecord {
  char date[16];
  char time[16];
  char name[64];
  char number[24];
};

// Ends each field within its size, whatever a record handed in from outside
// held, so every field can be read as a text.
inline void CallRecordTerminate(CallRecord* record) {
  record->date[sizeof record->date - 1] = '\0';
  record->time[sizeof record->time - 1] = '\0';
  record->name[sizeof record->name - 1] = '\0';
  record->number[sizeof record->number - 1] = '\0';
}
