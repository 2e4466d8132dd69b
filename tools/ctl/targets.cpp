/*
 * Chooses which program later requests go to by switching the folders this process uses, and
 * labels the answers when several programs are asked for their status. TakeTarget comes first, as
 * it also decides whether AskOrLock may turn to the system service. The folder choice belongs to
 * the whole process, so StatusOfAll asks the user's own program before it enters any service's
 * folders, and leaves them after each question.
 */
#include "targets.h"

#include <cstdio>

#include "app/control_commands.h"
#include "app/settings.h"
#include "find_program.h"
#include "platform/instance_lock.h"
#include "platform/user_folders.h"

namespace {

constexpr int kMostLines = 64;

// An empty result means the folder could not be had. ServiceLabel tests for that, as an empty
// prefix would make "/" match any absolute path.
std::string SystemRunFolder() {
  char folder[4096];
  return PlatServiceFolder(false, nullptr, folder, sizeof folder) ? folder : "";
}

}  // namespace

bool TakeTarget(std::vector<std::string>* words, bool* named, std::string* why) {
  std::vector<std::string>& w = *words;
  *named = PlatRunFolderIsService() != 0;
  if (!w.empty() && (w[0] == "--system" || w[0] == "--line")) {
    bool line = w[0] == "--line";
    if (line && (w.size() < 2 || !LineNameValid(w[1]))) {
      *why = "--line needs a line's name: 1 to 32 letters, digits, dots, dashes or underscores";
      return false;
    }
    if (!PlatUseServiceFolders(line ? w[1].c_str() : nullptr)) {
      *why = "the service's folders do not fit a path";
      return false;
    }
    // "--line den status" leaves just "status".
    w.erase(w.begin(), w.begin() + (line ? 2 : 1));
    *named = true;
  }
  AllowSystemService(!*named);
  return true;
}

std::string ServiceLabel(const std::string& folder) {
  std::string system = SystemRunFolder();
  if (!system.empty() && folder == system) return "vexord (system) on " + folder;
  if (!system.empty() && folder.size() > system.size() + 1 &&
      folder.compare(0, system.size() + 1, system + "/") == 0 &&
      folder.find('/', system.size() + 1) == std::string::npos) {
    return "vexord (line " + folder.substr(system.size() + 1) + ") on " + folder;
  }
  return "vexord on " + folder;
}

int StatusOfAll() {
  // The user's own program first, as a status always asked it.
  AllowSystemService(false);
  ControlAnswer own;
  char dataFolder[260];
  Reach reach = AskOrLock({"status"}, false, &own, dataFolder);
  if (reach == REACH_LOCKED) {
    EditLocksRelease();
    own = {kControlRefused, "Vexor is not running."};
  }

  std::vector<std::string> seen;
  int code = 0;
  auto ask = [&](const char* line) {
    if (!PlatUseServiceFolders(line)) return;
    ControlAnswer answer;
    std::string folder;
    // Only 0, nobody listening, leaves a service out; one that listens but fails to answer is
    // listed with the reason.
    if (AskProgram({"status"}, &answer, &folder) != 0) {
      seen.push_back(ServiceLabel(folder) + ": " + answer.text);
      if (answer.code != kControlDone) code = kControlRefused;
    }
    PlatLeaveServiceFolders();
  };
  ask(nullptr);
  static char names[kMostLines][64];
  int count = PlatServiceLineFolders(names, kMostLines);
  for (int i = 0; i < count; i++) {
    if (LineNameValid(names[i])) ask(names[i]);
  }

  if (seen.empty()) {
    std::fprintf(own.code == kControlDone ? stdout : stderr, "%s\n", own.text.c_str());
    return own.code;
  }
  if (reach == REACH_ANSWERED) std::printf("Vexor (yours): %s\n", own.text.c_str());
  for (const std::string& line : seen) std::printf("%s\n", line.c_str());
  return code;
}
