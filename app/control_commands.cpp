#include "app/control_commands.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "app/reload.h"
#include "base/app_context.h"
#include "base/call_log_line.h"
#include "base/front_end.h"
#include "base/log.h"
#include "base/text.h"
#include "calllog/call_log.h"
#include "lists/list_edit.h"
#include "lists/list_files.h"
#include "lists/list_remove.h"
#include "lists/memfile.h"
#include "modem/reconnect.h"

namespace {

// The add dialog's typing limits, which a typed entry meets as the dialog
// would have let it be typed.
constexpr size_t kTypedNameMax = 16;

// What the add dialog's OK does with the fields: its checks, then its
// duplicate lookup, each refusal with its reason.
std::string DialogRefusal(ManualVariant variant, const CallRecord& record) {
  switch (ManualCheckFields(record.date, record.time, record.name, record.number)) {
    case MANUAL_FIELD_DATE:
      return "The date must be 8 characters.";
    case MANUAL_FIELD_TIME:
      return "The time must be 5 characters.";
    case MANUAL_FIELD_NAME:
      return "A name is needed.";
    case MANUAL_FIELD_NUMBER:
      return "The number must be 10 digits.";
    default:
      break;
  }
  if (ManualIsDuplicate(variant, record.number)) {
    return std::string(record.number) + " is already in the database.";
  }
  return "";
}

// The front end while a command runs: boxes and beeps are the answer; the
// add dialog is answered with the command's fields as if typed and OK
// pressed; everything else goes on to the front end that was installed.
// One object for the whole run: a thread that took the pointer just before
// the command ended may still call it, and finds it there.
class Recorder : public FrontEnd {
 public:
  void Begin(FrontEnd* next, const char* number, const char* name) {
    next_.store(next);
    number_ = number;
    name_ = name;
    box_.clear();
    icon_ = BOX_ICON_NONE;
    boxes_ = 0;
    beeps_ = 0;
    refusal_.clear();
  }

  void MessageBox(void*, const char*, const char* text, BoxIcon icon) override {
    box_ = text ? text : "";
    icon_ = icon;
    boxes_++;
  }
  void Beep(BoxIcon) override { beeps_++; }
  void ListAddLine(const char* text) override { next_.load()->ListAddLine(text); }
  void TraySetTip(void* window, const char* text) override {
    next_.load()->TraySetTip(window, text);
  }
  int ClipboardSetText(void*, const char*) override { return 0; }
  int ManualDialog(void*, ManualVariant variant, CallRecord* record) override {
    if (number_) std::snprintf(record->number, sizeof record->number, "%s", number_);
    if (name_) std::snprintf(record->name, sizeof record->name, "%s", name_);
    refusal_ = DialogRefusal(variant, *record);
    return refusal_.empty() ? 1 : 0;
  }

  std::string box_;
  BoxIcon icon_ = BOX_ICON_NONE;
  int boxes_ = 0;
  int beeps_ = 0;
  std::string refusal_;

 private:
  std::atomic<FrontEnd*> next_{nullptr};
  const char* number_ = nullptr;
  const char* name_ = nullptr;
};

Recorder gRecorder;

// Installs the recorder for one action and puts the front end back after it.
class Recording {
 public:
  Recording(const char* number, const char* name) : previous_(&Front()) {
    gRecorder.Begin(previous_, number, name);
    SetFrontEnd(&gRecorder);
  }
  ~Recording() { SetFrontEnd(previous_); }
  Recorder& operator*() { return gRecorder; }

 private:
  FrontEnd* previous_;
};

// An add's answer: done when the list grew and its box said inserted.
ControlAnswer AddAnswer(const Recorder& r, int countBefore, int countAfter,
                        const std::string& beepReason) {
  if (!r.refusal_.empty()) return {1, r.refusal_};
  if (countAfter > countBefore && r.icon_ == BOX_ICON_INFORMATION) return {0, r.box_};
  if (r.boxes_ > 0) return {1, r.box_};
  return {1, r.beeps_ > 0 ? beepReason : "Not added."};
}

bool TypedNumber(const std::string& number) {
  if (number.size() != 10) return false;
  for (char c : number) {
    if (!((c >= '0' && c <= '9') || c == '?')) return false;
  }
  return true;
}

// The newest line of the call log that is a call from number, or "".
std::string NewestCallFrom(const std::string& number) {
  std::ifstream in(std::string(gApp.dataFolder) + kCallLogFileName, std::ios::binary);
  std::string found;
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    CallRecord record;
    if (line.size() > 254 || !ParseCallLogLine(line.c_str(), &record)) continue;
    DropLongDistanceOne(record.number);
    if (number == record.number) found = line;
  }
  return found;
}

RowText Row(const std::string& text) {
  RowText row(new char[256]);
  std::snprintf(row.get(), 256, "%s", text.c_str());
  return row;
}

ControlAnswer AddNumberCommand(ManualVariant variant, const std::vector<std::string>& w) {
  const std::string& number = w[1];
  if (!TypedNumber(number)) return {1, "The number must be 10 digits."};
  int* count = variant == MANUAL_FRIEND ? &friendCount : &blockedNumberCount;
  int before = *count;
  if (w.size() == 3) {
    if (w[2].size() > kTypedNameMax) return {1, "A name has at most 16 characters."};
    Recording r(number.c_str(), w[2].c_str());
    // The File menu's entry: the dialog opens with the moment filled in.
    if (variant == MANUAL_FRIEND) {
      AddFriend(nullptr, gApp.mainWindow);
    } else {
      AddBlockedNumber(nullptr, gApp.mainWindow);
    }
    return AddAnswer(*r, before, *count, number + " is already in the database.");
  }
  // No name: the window's right click on the newest call of that number.
  std::string call = NewestCallFrom(number);
  if (call.empty()) return {1, "No call from " + number + " in the call log; give a name."};
  Recording r(nullptr, nullptr);
  AddBlockedNumber(Row(call), gApp.mainWindow);
  return AddAnswer(*r, before, *count, number + " is already in the database.");
}

ControlAnswer RemoveAnswer(RemoveResult result, MemFile* list, const std::string& what) {
  switch (result) {
    case REMOVE_DONE:
      return {0, what + " removed from database."};
    case REMOVE_ABSENT:
      return {1, what + " is not in the database."};
    case REMOVE_UNSAVED:
      break;
  }
  unsigned code = static_cast<unsigned>(mgeterrno());
  LogPrintf(1, "Error writing %s, errno = %u", mpath(list), code);
  return {1, what + " removed, but could not be saved, errno = " + std::to_string(code)};
}

ControlAnswer Status() {
  char text[160];
  const char* modem = offline              ? "no modem"
                      : ModemLinkWaiting() ? "waiting for the modem"
                      : ModemLinkAway()    ? "modem lost, reconnecting"
                                           : "modem ok";
  int calls = gApp.callCount;
  if (offline) {
    std::snprintf(text, sizeof text, "Running Offline, %d call%s this run, %s", calls,
                  calls == 1 ? "" : "s", modem);
  } else {
    std::snprintf(text, sizeof text, "Running Online on COM%d, %d call%s this run, %s",
                  static_cast<int>(gApp.comPort), calls, calls == 1 ? "" : "s", modem);
  }
  return {0, text};
}

ControlAnswer Run(const std::vector<std::string>& w) {
  const std::string& command = w[0];
  size_t args = w.size() - 1;
  if (command == "status" && args == 0) return Status();
  if (command == "folder" && args == 0) return {0, gApp.dataFolder};
  if (command == "reload" && args == 0) {
    // A list that cannot be opened again says so in the answer, not in a box.
    Recording r(nullptr, nullptr);
    ReloadResult done = ReloadSettingsAndLists();
    if ((*r).boxes_ > 0) return {1, (*r).box_};
    return {done.code, done.text};
  }

  if ((command == "block" && (args == 1 || args == 2)) || (command == "friend" && args == 2)) {
    ManualVariant variant = command == "friend" ? MANUAL_FRIEND : MANUAL_BLOCK_NUMBER;
    MemFile* list = variant == MANUAL_FRIEND ? gApp.friends : gApp.blockedNumbers;
    if (!list) return {1, "Database not available"};
    return AddNumberCommand(variant, w);
  }
  if (command == "block-name" && args == 1) {
    if (!gApp.blockedNames) return {1, "Database not available"};
    int before = blockedNameCount;
    Recording r(nullptr, nullptr);
    AddBlockedNamePattern(w[1].c_str(), gApp.mainWindow);
    return AddAnswer(*r, before, blockedNameCount, "Not a name to block: " + w[1]);
  }
  if ((command == "unblock" || command == "unfriend") && args == 1) {
    bool friends = command == "unfriend";
    MemFile* list = friends ? gApp.friends : gApp.blockedNumbers;
    if (!list) return {1, "Database not available"};
    if (!TypedNumber(w[1])) return {1, "The number must be 10 digits."};
    return RemoveAnswer(RemoveNumber(list, w[1].c_str(), friends ? &friendCount : &blockedNumberCount),
                        list, w[1]);
  }
  if (command == "unblock-name" && args == 1) {
    if (!gApp.blockedNames) return {1, "Database not available"};
    return RemoveAnswer(RemoveName(gApp.blockedNames, w[1].c_str(), &blockedNameCount),
                        gApp.blockedNames, w[1]);
  }
  return {2, "Unknown command or wrong arguments: " + command};
}

}  // namespace

ControlAnswer RunControlCommand(const std::vector<std::string>& words, void*) {
  if (words.empty()) return {2, "No command."};
  std::string refusal = ControlByteRefusal(words);
  if (!refusal.empty()) return {2, refusal};
  return Run(words);
}

std::string ControlByteRefusal(const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); i++) {
    long at = FirstControlByte(words[i]);
    if (at < 0) continue;
    char text[64];
    std::snprintf(text, sizeof text, "Argument %zu holds the control byte 0x%02x.", i + 1,
                  static_cast<unsigned>(static_cast<unsigned char>(words[i][at])));
    return text;
  }
  return "";
}

void LogControlCommand(const std::vector<std::string>& words, const ControlAnswer& answer) {
  if (answer.code == 2 || words.empty() || words[0] == "status" || words[0] == "folder") return;
  std::string request;
  for (const std::string& word : words) request += (request.empty() ? "" : " ") + word;
  LogPrintf(1, "vexor-ctl %.80s: %.120s", request.c_str(), answer.text.c_str());
}

std::string EncodeRequest(const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); i++) {
    if (i) line += '\t';
    line += words[i];
  }
  return line;
}

std::vector<std::string> DecodeRequest(const std::string& request) {
  std::vector<std::string> words;
  std::string line = request;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return words;
  size_t at = 0;
  for (;;) {
    size_t tab = line.find('\t', at);
    words.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  return words;
}

std::string EncodeAnswer(const ControlAnswer& answer) {
  std::string text = answer.text;
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return std::to_string(answer.code) + " " + text;
}

ControlAnswer DecodeAnswer(const std::string& line) {
  ControlAnswer answer;
  if (line.size() < 2 || line[0] < '0' || line[0] > '2' || line[1] != ' ') {
    answer.code = 1;
    answer.text = "Unreadable answer: " + line;
    return answer;
  }
  answer.code = line[0] - '0';
  answer.text = line.substr(2);
  return answer;
}
