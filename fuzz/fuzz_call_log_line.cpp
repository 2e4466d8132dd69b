// ParseCallLogLine on any line, compared with the column rules: lines of 27
// to 109 characters only, the date from columns 26-33, the time from 36-40,
// the name from 43 to the end (at most 63), the number from 0-19 without its
// trailing blanks, and 1 exactly when that number is all digits. A line
// outside those lengths leaves the record alone.
//
// The input, split at "|" into number, date, time and name, also makes a
// call that the call-log writer lays out (FormatCallLogLine); reading that
// line back gives the call's own fields.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/call_log_line.h"
#include "fuzz_support.h"

namespace {

std::string Columns(const std::string& line, size_t start, size_t count) {
  return start < line.size() ? line.substr(start, count) : std::string();
}

std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

bool AllDigits(const std::string& text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void Expect(const char* field, const char* got, const std::string& expected,
            const std::string& line) {
  if (expected != got) {
    FuzzFail(std::string(field) + " of " + FuzzShow(line) + " is " + FuzzShow(got) +
             ", the columns say " + FuzzShow(expected));
  }
}

// Parses line and checks everything against the column rules.
void CheckLine(const std::string& line) {
  CallRecord record;
  std::memset(&record, 0x5a, sizeof record);
  int result = ParseCallLogLine(line.c_str(), &record);
  if (line.size() < 27 || line.size() > 109) {
    FuzzCheck(result == 0, "a line of the wrong length gives 0");
    for (size_t i = 0; i < sizeof record; i++) {
      FuzzCheck(reinterpret_cast<const unsigned char*>(&record)[i] == 0x5a,
                "a line of the wrong length leaves the record alone");
    }
    return;
  }
  FuzzCheck(std::memchr(record.date, 0, sizeof record.date) &&
                std::memchr(record.time, 0, sizeof record.time) &&
                std::memchr(record.name, 0, sizeof record.name) &&
                std::memchr(record.number, 0, sizeof record.number),
            "every field ends within its size");
  Expect("date", record.date, Columns(line, 26, 8), line);
  Expect("time", record.time, Columns(line, 36, 5), line);
  Expect("name", record.name, Columns(line, 43, 63), line);
  std::string number = WithoutTrailingBlanks(Columns(line, 0, 20));
  Expect("number", record.number, number, line);
  FuzzCheck(result == (AllDigits(number) ? 1 : 0), "the result says whether the number is digits");
}

std::vector<std::string> Split(const std::string& text, char separator, size_t parts) {
  std::vector<std::string> out;
  size_t start = 0;
  while (out.size() + 1 < parts) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) break;
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  out.push_back(text.substr(start));
  out.resize(parts);
  return out;
}

void Fill(char* field, size_t size, const std::string& text) {
  std::snprintf(field, size, "%s", text.c_str());
}

// A call laid out by the writer reads back as itself.
void CheckRoundTrip(const std::string& input) {
  std::vector<std::string> parts = Split(input, '|', 4);
  CallRecord call;
  std::memset(&call, 0, sizeof call);
  Fill(call.number, sizeof call.number, parts[0]);
  Fill(call.date, sizeof call.date, parts[1]);
  Fill(call.time, sizeof call.time, parts[2]);
  Fill(call.name, sizeof call.name, parts[3]);

  char line[kCallLineSize];
  FormatCallLogLine(&call, "03/21/24", line);
  FuzzCheck(std::memchr(line, 0, sizeof line) != nullptr, "a call-log line ends in its buffer");
  CheckLine(line);
  // Only a call with four characters of date and of time has every column.
  if (std::strlen(call.date) < 4 || std::strlen(call.time) < 4) return;

  CallRecord back;
  int result = ParseCallLogLine(line, &back);
  std::string number = WithoutTrailingBlanks(std::string(call.number).substr(0, 20));
  Expect("number read back", back.number, number, line);
  Expect("date read back", back.date,
         std::string(call.date, 2) + "/" + std::string(call.date + 2, 2) + "/24", line);
  Expect("time read back", back.time, std::string(call.time, 2) + ":" + std::string(call.time + 2, 2),
         line);
  Expect("name read back", back.name, call.name, line);
  FuzzCheck(result == (AllDigits(number) ? 1 : 0), "a call read back says whether its number is digits");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  // The row text the main window hands over is a C string.
  CheckLine(input.c_str());
  CheckRoundTrip(input);
  return 0;
}
