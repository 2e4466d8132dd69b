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
