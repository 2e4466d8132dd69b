// ParseCallerIdLine on any bytes: the whole input as one line, and the input
// cut into lines the way the receive thread cuts what the modem sends (at CR
// or LF, every 128 bytes, a NUL ending the text) and passed through the line
// queue, into one record that fills up call after call as the tick's does.
//
// Each result is compared with a plain model of the parsing rules: the first
// 79 characters count, a keyword of the table in any letter case, one
// delimiter, blanks and "=" skipped, the value cut to its field, the name's
// trailing blanks dropped, a number line with its "=" and no value a withheld
// number, and a rejected line leaves the record as it was.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "modem/line_queue.h"
#include "screening/caller_id.h"

namespace {

struct Field {
  const char* word;
  size_t offset;
  size_t keep;
};

const Field kFields[] = {
    {"DATE", offsetof(CallRecord, date), 15}, {"TIME", offsetof(CallRecord, time), 15},
    {"NAME", offsetof(CallRecord, name), 63}, {"NMBR", offsetof(CallRecord, number), 23},
    {"DDN", offsetof(CallRecord, number), 23}, {"DDN_NMBR", offsetof(CallRecord, number), 23},
};

bool Delimiter(char c) { return c == ' ' || c == '='; }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// The model: which field the line sets and to what; nullptr when rejected.
// withheld: the line is a number line without a value.
const Field* ModelParse(const std::string& line, std::string* value, bool* withheld) {
  *withheld = false;
  std::string copy = line.substr(0, 79);
  size_t i = 0;
  while (i < copy.size() && Delimiter(copy[i])) i++;
  size_t start = i;
  while (i < copy.size() && !Delimiter(copy[i])) i++;
  std::string token = copy.substr(start, i - start);
  for (char& c : token) c = Upper(c);
  const Field* field = nullptr;
  for (const Field& f : kFields) {
    if (token == f.word) {
      field = &f;
      break;
    }
  }
  if (!field || i >= copy.size()) return nullptr;
  size_t delimiters = i;
  i++;  // the one delimiter that ended the token
  while (i < copy.size() && Delimiter(copy[i])) i++;
  if (i >= copy.size()) {
    bool number = field->offset == offsetof(CallRecord, number);
    if (!number || copy.find('=', delimiters) == std::string::npos) return nullptr;
    value->clear();
    *withheld = true;
    return field;
  }
  if (line.size() <= 5) return nullptr;
  *value = copy.substr(i, field->keep);
  if (field->offset == offsetof(CallRecord, name)) {
    while (!value->empty() && value->back() == ' ') value->pop_back();
  }
  return field;
}

const char* FieldOf(const CallRecord& record, size_t offset) {
  return reinterpret_cast<const char*>(&record) + offset;
}

bool Complete(const CallRecord& r, bool withheld) {
  return r.date[0] != '\0' && r.time[0] != '\0' && (r.number[0] != '\0' || withheld);
}

// Every field ends within its size.
bool Terminated(const CallRecord& r) {
  return std::memchr(r.date, 0, sizeof r.date) && std::memchr(r.time, 0, sizeof r.time) &&
         std::memchr(r.name, 0, sizeof r.name) && std::memchr(r.number, 0, sizeof r.number);
}

// One line into record, checked against the model. The text is a C string:
// its first NUL ends it, as it does for the program. marks, when given, are
// kept beside the record as the tick keeps them.
int ParseChecked(const char* text, CallRecord* record, CallerIdMarks* marks = nullptr) {
  CallRecord before = *record;
  bool withheldBefore = marks && marks->numberWithheld;
  int result = ParseCallerIdLine(text, record, marks);
  FuzzCheck(Terminated(*record), "every field of the record ends within its size");
  std::string value;
  bool withheldLine = false;
  const Field* field = ModelParse(text, &value, &withheldLine);
  if (marks) FuzzCheck(marks->fieldTaken == (field != nullptr), "fieldTaken tells an accepted line");
  if (!field) {
    FuzzCheck(result == 0, "a rejected line gives 0");
    if (std::memcmp(&before, record, sizeof before) != 0) {
      FuzzFail("a rejected line changed the record: " + FuzzShow(text));
    }
    if (marks) FuzzCheck(marks->numberWithheld == withheldBefore, "a rejected line keeps the marks");
    return result;
  }
  bool withheld = withheldLine;
  if (!withheldLine) {
    withheld = field->offset == offsetof(CallRecord, number) ? false : withheldBefore;
  }
  if (marks) FuzzCheck(marks->numberWithheld == withheld, "numberWithheld follows the number lines");
  if (FieldOf(*record, field->offset) != value) {
    FuzzFail("line " + FuzzShow(text) + " stored " +
             FuzzShow(FieldOf(*record, field->offset)) + ", expected " + FuzzShow(value));
  }
  // Only the keyword's own field changes.
  for (const Field& other : kFields) {
    if (other.offset == field->offset) continue;
    if (std::strcmp(FieldOf(before, other.offset), FieldOf(*record, other.offset)) != 0) {
      FuzzFail("line " + FuzzShow(text) + " changed another field");
    }
  }
  FuzzCheck(result == (Complete(*record, withheld) ? 1 : 0),
            "an accepted line gives 1 exactly when complete");
  return result;
}

// The receive thread's cut of a byte stream into queued lines.
std::vector<std::string> CutLikeTheReceiveThread(const uint8_t* data, size_t size) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < size; i++) {
    char c = static_cast<char>(data[i]);
    if (c == '\r' || c == '\n') {
      if (!line.empty()) lines.push_back(line);
      line.clear();
      continue;
    }
    if (line.size() >= static_cast<size_t>(kQueueLineMax)) {
      lines.push_back(line);
      line.clear();
    }
    line += c;
  }
  // A line still being assembled when the bytes stop is not queued yet.
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzPinClock();
  if (!QueueInit()) FuzzFail("QueueInit failed");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The whole input as one line, any length, onto an empty record and onto a
  // record that is complete already.
  std::string whole(reinterpret_cast<const char*>(data), size);
  CallRecord record;
  std::memset(&record, 0, sizeof record);
  ParseChecked(whole.c_str(), &record);
  CallRecord full;
  std::memset(&full, 0, sizeof full);
  std::strcpy(full.date, "0321");
  std::strcpy(full.time, "1405");
  std::strcpy(full.number, "6135550199");
  std::strcpy(full.name, "SMITH JOHN");
  ParseChecked(whole.c_str(), &full);

  // The same bytes as the modem would deliver them, through the queue, a few
  // lines at a time as a tick takes them.
  std::memset(&record, 0, sizeof record);
  CallerIdMarks marks{};
  std::vector<std::string> lines = CutLikeTheReceiveThread(data, size);
  size_t next = 0;
  while (next < lines.size()) {
    std::vector<std::string> queued;
    while (next < lines.size() && queued.size() < static_cast<size_t>(kQueueSlots)) {
      const std::string& line = lines[next++];
      int added = QueAdd(line.c_str());
      // A text that starts with NUL is empty and refused.
      FuzzCheck(added == (line[0] != '\0' ? 1 : 0), "QueAdd takes every non-empty line");
      if (added) queued.push_back(line.c_str());
    }
    FuzzCheck(QueCount() == static_cast<int>(queued.size()), "the queue holds what was added");
    for (const std::string& want : queued) {
      char buffer[kQueueLineMax + 1];
      std::memset(buffer, 0x5a, sizeof buffer);
      FuzzCheck(QueGet(buffer) == 1, "QueGet gives a queued line");
      FuzzCheck(std::memchr(buffer, 0, sizeof buffer) != nullptr, "a queued line ends in its buffer");
      if (want.substr(0, kQueueLineMax) != buffer) {
        FuzzFail("queue gave " + FuzzShow(buffer) + " for " + FuzzShow(want));
      }
      if (ParseChecked(buffer, &record, &marks)) {
        std::memset(&record, 0, sizeof record);
        marks = CallerIdMarks{};
      }
    }
    char buffer[kQueueLineMax + 1];
    FuzzCheck(QueGet(buffer) == 0, "the queue is empty after the batch");
  }
  return 0;
}
