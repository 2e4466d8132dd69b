/*
 * Builds the text lines sent to NCID clients by appending labelled fields to a string and closing
 * it with CR LF. Both call paths, the live one from a CallOutcome and the logged one from a
 * CallRecord, first bring date and time into the same form in an NcidCallFields and then share one
 * layout function. Line names, numbers, names and message text pass through AppendInner or
 * AppendLast, which replace bytes one for one; labels, dates and times are copied as given.
 */
#include "net/ncid_lines.h"

#include <cstring>

#include "base/call_log_line.h"

namespace {

constexpr char kEnd[] = "\r\n";

// A terminator is no digit, so a string shorter than count fails before anything past its end is
// read.
bool Digits(const char* text, size_t count) {
  for (size_t i = 0; i < count; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

bool Control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// What the real client's field pattern takes ([@_\w\s-]); bytes of UTF-8
// are letters to it.
bool ClientTakes(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '_' || c == '-' || c == '@' || c >= 0x80;
}

// A value followed by more fields.
void AppendInner(std::string* out, const char* value) {
  for (const char* p = value; *p; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    out->push_back(ClientTakes(c) ? *p : '_');
  }
}

// The last value of a line, or a message's text.
void AppendLast(std::string* out, const char* value, size_t length) {
  for (size_t i = 0; i < length; i++) {
    unsigned char c = static_cast<unsigned char>(value[i]);
    out->push_back(c == '*' || Control(c) ? '_' : value[i]);
  }
}

char Pick(const char* text, size_t at) { return at < std::strlen(text) ? text[at] : ' '; }

const char* LineOrDash(const char* line) { return line && line[0] ? line : "-"; }

// "MM/DD/YY" to its year in four digits.
void YearOf(const char* localDate, char year[5]) {
  // Fixes the century at 20 and needs all eight characters: "03/07/25" gives "2025".
  year[0] = '2';
  year[1] = '0';
  year[2] = localDate[6];
  year[3] = localDate[7];
  year[4] = '\0';
}

}  // namespace

const char* NcidCallerText(const char* value) {
  if (value[0] == '\0' || std::strcmp(value, "P") == 0) return "PRIVATE";
  if (std::strcmp(value, "O") == 0) return "OUT-OF-AREA";
  if (std::strcmp(value, "A") == 0) return "ANONYMOUS";
  return value;
}

const char* NcidCallLabel(const CallOutcome& outcome) {
  return outcome.decision == CALL_BLOCKED && outcome.answered ? "HUP: " : "CID: ";
}

// fields.line may be null or empty and is then written "-"; number and name are read at once and
// must be strings.
std::string NcidCallLine(const char* label, const NcidCallFields& fields) {
  std::string out = label;
  out += "*DATE*";
  out += fields.date;
  out += "*TIME*";
  out += fields.time;
  out += "*LINE*";
  AppendInner(&out, LineOrDash(fields.line));
  out += "*NMBR*";
  AppendInner(&out, NcidCallerText(fields.number));
  out += "*MESG*NONE*NAME*";
  // A name never sent is NCID's "NO NAME"; one sent as P, O or A is named.
  const char* name = fields.name[0] ? NcidCallerText(fields.name) : "NO NAME";
  AppendLast(&out, name, std::strlen(name));
  out += "*";
  out += kEnd;
  return out;
}

std::string NcidCallLine(const CallOutcome& outcome) {
  NcidCallFields fields{};
  const CallRecord& call = outcome.call;
  char year[5];
  YearOf(outcome.localDate, year);
  if (std::strlen(call.date) >= 4 && Digits(call.date, 4)) {
    std::memcpy(fields.date, call.date, 4);
  } else {
    // Skips the slash: "03/07/25" gives "0307". The year comes from the local clock in either
    // case, since only month and day are taken from the call.
    std::memcpy(fields.date, outcome.localDate, 2);
    std::memcpy(fields.date + 2, outcome.localDate + 3, 2);
  }
  // Five bytes: the four digits of the year and the terminator that ends fields.date.
  std::memcpy(fields.date + 4, year, 5);
  if (std::strlen(call.time) >= 4 && Digits(call.time, 4)) {
    std::memcpy(fields.time, call.time, 4);
  } else {
    std::memcpy(fields.time, outcome.localTime, 2);
    std::memcpy(fields.time + 2, outcome.localTime + 3, 2);
  }
  // Only pointers are stored, so outcome must stay alive until the line is built below.
  fields.line = outcome.line;
  fields.number = call.number;
  fields.name = call.name;
  return NcidCallLine(NcidCallLabel(outcome), fields);
}

std::string NcidLoggedCallLine(const char* label, const CallRecord& call, const char* line) {
  // "MM/DD/YY" and "HH:MM"; a line cut short leaves blanks.
  NcidCallFields fields{};
  const size_t date[] = {kDateMonth, kDateMonth + 1, kDateDay, kDateDay + 1};
  const size_t time[] = {kTimeHour, kTimeHour + 1, kTimeMinute, kTimeMinute + 1};
  // fields starts zeroed, so the last byte of date and of time stays a terminator. "03/07/25" and
  // "14:05" become "03072025" and "1405".
  for (int i = 0; i < 4; i++) {
    fields.date[i] = Pick(call.date, date[i]);
    fields.time[i] = Pick(call.time, time[i]);
  }
  fields.date[4] = '2';
  fields.date[5] = '0';
  fields.date[6] = Pick(call.date, kDateYear);
  fields.date[7] = Pick(call.date, kDateYear + 1);
  fields.line = line;
  fields.number = call.number;
  fields.name = call.name;
  return NcidCallLine(label, fields);
}

std::string NcidRingLine(const char* line, int ring, const char* localTime) {
  std::string out = "CIDINFO: *LINE*";
  AppendInner(&out, LineOrDash(line));
  out += "*RING*";
  out += std::to_string(ring);
  out += "*TIME*";
  out += localTime;
  out += "*";
  out += kEnd;
  return out;
}

std::string NcidMessageLine(const std::string& text, const char* localDate,
                            const char* localTime) {
  std::string out = "MSG: ";
  // Only the first "###" counts. "hi*all###NAME*Bob*" becomes "MSG: hi_all***NAME*Bob*": the star
  // before it is replaced, the stars after it remain because they separate fields.
  size_t given = text.find("###");
  AppendLast(&out, text.data(), given == std::string::npos ? text.size() : given);
  if (given != std::string::npos) {
    // The sender's own fields, as NCID's server passes them on.
    out += "***";
    for (size_t i = given + 3; i < text.size(); i++) {
      out.push_back(Control(static_cast<unsigned char>(text[i])) ? '_' : text[i]);
    }
  } else {
    char year[5];
    YearOf(localDate, year);
    out += " ***DATE*";
    // Takes month and day, then hour and minute, around their separators: "03/07/25" and
    // "14:05:09" give "03072025" and "1405"; the seconds are dropped.
    out.append(localDate, 2);
    out.append(localDate + 3, 2);
    out += year;
    out += "*TIME*";
    out.append(localTime, 2);
    out.append(localTime + 3, 2);
    out += "*NAME*NO NAME*NMBR*NO-NUMBER*LINE*NO-LINE*MTYPE*-*";
  }
  out += kEnd;
  return out;
}
