// vexor-ctl: the lists and the status of Vexor from the command line. Through
// the control socket of the running vexor or vexord (app/control_service.h),
// one request and one answer line per command; with no Vexor running it
// takes the locks itself, opens the list files and makes the same change
// (app/control_commands.h), so the two never write a list at the same time
// (find_program.h). Lists and calls are read from the files of the data
// folder (the running program's, which it names), which every change writes
// at once.
//
// Exit 0 done (the answer on standard output), 1 refused (the reason on
// standard error), 2 wrong use; --help and --version answer with 0. Lines
// printed from the files show their control bytes escaped, so a caller's
// name cannot drive the terminal; the files keep the bytes. Which program
// is asked: targets.h. Settings are read and stored as Options does
// (app/settings.h), by the running program or, with none, here.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "app/control_commands.h"
#include "app/control_table.h"
#include "app/settings.h"
#include "base/session.h"
#include "base/front_end.h"
#include "base/program_info.h"
#include "base/text.h"
#include "base/whole_file.h"
#include "calllog/call_log.h"
#include "find_program.h"
#include "history_commands.h"
#include "lists/list_files.h"
#include "platform/error.h"
#include "platform/instance_lock.h"
#include "targets.h"

namespace {

// The table's commands, then the history's forms, which vexor-ctl reads
// from the data folder itself.
std::string Usage() { return ControlUsage(kHistoryUsage); }

int WrongUse(const char* why) {
  if (why) std::fprintf(stderr, "vexor-ctl: %s\n", why);
  std::fputs(Usage().c_str(), stderr);
  return kControlWrongUse;
}

// Boxes outside a command (a list that cannot be opened) go to standard error.
class CtlFrontEnd : public FrontEnd {
 public:
  void MessageBox(const char*, const char* text, BoxIcon) override {
    std::fprintf(stderr, "vexor-ctl: %s\n", text ? text : "");
  }
};

// Which service answered, when one did, on standard error.
void SayService() {
  if (!ServiceAnswered().empty()) {
    std::fprintf(stderr, "vexor-ctl: %s\n", ServiceLabel(ServiceAnswered()).c_str());
  }
}

int Tell(const ControlAnswer& answer) {
  SayService();
  std::FILE* out = answer.code == kControlDone ? stdout : stderr;
  std::fprintf(out, "%s\n", answer.text.c_str());
  return answer.code;
}

int ChangeLists(const std::vector<std::string>& words) {
  ControlAnswer answer;
  // The edit's own session: the data folder's lists, no modem.
  auto session = std::make_unique<Session>();
  Reach reach = AskOrLock(words, true, &answer, session->app.dataFolder);
  if (reach != REACH_LOCKED) return Tell(answer);
  OpenLists(*session);
  answer = RunControlCommand(*session, words);
  LogControlCommand(words, answer);
  CloseLists(*session);
  EditLocksRelease();
  return Tell(answer);
}

// get and set: the running program's settings, else the file's.
int Settings(const std::vector<std::string>& words) {
  ControlAnswer answer;
  auto session = std::make_unique<Session>();
  Reach reach = AskOrLock(words, true, &answer, session->app.dataFolder);
  if (reach != REACH_LOCKED) return Tell(answer);
  ReadSettings(session.get());
  answer = RunControlCommand(*session, words);
  LogControlCommand(words, answer);
  EditLocksRelease();
  return Tell(answer);
}

// A question for the running program only (status, reload).
int AskRunning(const std::vector<std::string>& words) {
  ControlAnswer answer;
  char dataFolder[260];
  Reach reach = AskOrLock(words, false, &answer, dataFolder);
  if (reach == REACH_ANSWERED && words[0] == "status" && !ServiceAnswered().empty()) {
    // Said in the line itself.
    std::printf("%s: %s\n", ServiceLabel(ServiceAnswered()).c_str(), answer.text.c_str());
    return answer.code;
  }
  if (reach != REACH_LOCKED) return Tell(answer);
  EditLocksRelease();
  return Tell({kControlRefused, "Vexor is not running."});
}

// Prints the lines of a file of the data folder (the last `last`, or all).
int PrintFile(const std::string& path, size_t last) {
  std::string bytes;
  if (!ReadWholeFile(path.c_str(), &bytes)) {
    // A list or log that was never written holds nothing yet.
    unsigned error = PlatLastError();
    if (error == ENOENT) return kControlDone;
    std::fprintf(stderr, "vexor-ctl: cannot read %s: %s\n", path.c_str(),
                 std::strerror(static_cast<int>(error)));
    return kControlRefused;
  }
  std::deque<std::string> lines;
  for (const std::string& line : LinesOf(bytes)) {
    if (line.empty()) continue;
    lines.push_back(line);
    if (last && lines.size() > last) lines.pop_front();
  }
  for (const std::string& l : lines) std::printf("%s\n", EscapeControlBytes(l).c_str());
  return kControlDone;
}

// The running program's data folder, or the one it would have; -1 when
// found, else the exit status (told).
int DataFolder(std::string* folder) {
  ControlAnswer answer;
  char dataFolder[260];
  Reach reach = AskOrLock({"folder"}, true, &answer, dataFolder);
  if (reach == REACH_FAILED) return Tell(answer);
  if (reach == REACH_ANSWERED) {
    if (answer.code != kControlDone) return Tell(answer);
    // The files read are that service's.
    SayService();
    *folder = answer.text;
  } else {
    *folder = dataFolder;
    EditLocksRelease();
  }
  return -1;
}

int ReadFile(const char* name, size_t last) {
  std::string folder;
  int status = DataFolder(&folder);
  return status >= 0 ? status : PrintFile(folder + name, last);
}

// calls [N], list numbers|names|friends: the data folder's files.
int PrintFiles(const std::vector<std::string>& words) {
  if (words[0] == "calls") {
    size_t last = 10;
    if (words.size() == 2) {
      char* end = nullptr;
      long n = std::strtol(words[1].c_str(), &end, 10);
      if (*end != '\0' || n < 1 || n > 1000000) return WrongUse("N must be a number of 1 or more");
      last = static_cast<size_t>(n);
    }
    return ReadFile(kCallLogFileName, last);
  }
  if (words[1] == "numbers") return ReadFile(kBlockedNumbersFileName, 0);
  if (words[1] == "names") return ReadFile(kBlockedNamesFileName, 0);
  if (words[1] == "friends") return ReadFile(kFriendsFileName, 0);
  return WrongUse("list what: numbers, names or friends");
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswerInfoOption(argc, argv, "vexor-ctl", Usage().c_str())) return 0;
  CtlFrontEnd front;
  SetFrontEnd(&front);
  std::vector<std::string> words(argv + 1, argv + argc);
  bool named = false;
  std::string why;
  if (!TakeTarget(&words, &named, &why)) return WrongUse(why.c_str());
  if (words.empty()) return WrongUse(nullptr);
  std::string refusal = ControlByteRefusal(words);
  if (!refusal.empty()) return WrongUse(refusal.c_str());
  // An empty text is a setting's value like any other (no area-code file,
  // an init command left out), and nothing else's.
  for (size_t i = 0; i < words.size(); i++) {
    bool value = words[0] == "set" && i == 2;
    if (words[i].empty() && !value) return WrongUse("an empty argument");
  }
  if (IsHistoryCommand(words)) {
    HistoryCommand history;
    if (!ParseHistoryCommand(words, &history, &why)) return WrongUse(why.c_str());
    std::string folder;
    int status = DataFolder(&folder);
    return status >= 0 ? status : RunHistoryCommand(history, folder);
  }
  const ControlCommand* command = FindControlCommand(words[0], words.size() - 1);
  // The commands vexor-ctl asks the program of its own accord are not offered.
  if (!command || !command->help) return WrongUse(nullptr);
  if (words[0] == "status" && !named) return StatusOfAll();
  switch (command->place) {
    case ControlPlace::kProgram:
      return AskRunning(words);
    case ControlPlace::kSettings:
      return Settings(words);
    case ControlPlace::kLists:
      return ChangeLists(words);
    case ControlPlace::kFiles:
      break;
  }
  return PrintFiles(words);
}
