// Control requests, as the control socket takes them, run on the lists.
//
// The input is cut at each LF into request lines, as many peers would send
// them one per connection (a line the server would refuse as too long is
// left out); each goes through DecodeRequest, RunControlCommand and
// LogControlCommand, as the server runs it, against the three lists that
// OpenLists opened from fixed files in the private data folder, beside a call
// log of known calls (for "block NUMBER" without a name).
//
// After every request the list files are compared with what they held
// before, against a model of what a request may do: no line of any list ever
// holds a control byte; a list the command does not name is not touched; a
// refused request changes nothing; an add that is done adds exactly the one
// line its words describe ("NUMBER  03/21/24  NAME", the name or pattern
// itself, or the newest call of the number in the call log) and removes
// none; a removal that is done adds none and takes out only lines of the
// number or name it names, and leaves none of them. The lists in memory are
// the files' bytes after every request, since every change is written at
// once.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "app/control_commands.h"
#include "base/session.h"
#include "base/front_end.h"
#include "base/log.h"
#include "base/text.h"
#include "calllog/call_log.h"
#include "fuzz_support.h"
#include "lists/list_files.h"
#include "lists/memfile.h"
#include "platform/file.h"

namespace {

// The fuzzer's session: the lists the commands edit.
Session session{};

// Enough requests for adds, duplicates and removals to meet; every add
// rewrites a file, so more only slows the run.
constexpr size_t kRequestsMax = 48;

const char kToday[] = "03/21/24";  // FuzzPinClock's day

// The lists as a person and the program left them: a bare number, a first
// word longer than a number, a last line without its line end, patterns.
const char kNumbers[] =
    "4165550100\r\n"
    "41655501001  03/21/24  LONGER\r\n"
    "6135550199  03/21/24  SPAM CALLER\r\n"
    "8005550000  01/02/23  TOLL FREE";
const char kNames[] = "*SPAM*\r\nCARD SERVICES\r\nWIRELESS CALLER\r\n";
const char kFriends[] = "416555????  03/21/24  RANGE\r\n4165550111  03/21/24  MOM\r\n";

struct Call {
  const char* number;  // as the modem sent it
  const char* date;
  const char* time;
  const char* name;
};
// Oldest first. 9055550111 called twice (the newer call counts), one came
// with the long-distance 1, one without a name.
const Call kCalls[] = {
    {"9055550111", "03/21/23", "14:05", "PIZZA PLACE"},
    {"8005550123", "03/22/23", "09:30", "ACME TRAVEL"},
    {"9055550111", "04/01/23", "10:00", "PIZZA AGAIN"},
    {"18005550177", "05/05/23", "11:11", "LONG DISTANCE"},
    {"7055550100", "06/06/23", "12:12", ""},
};
// The entry "block NUMBER" without a name makes of the call log above.
const std::map<std::string, std::string> kFromCallLog = {
    {"9055550111", "9055550111  04/01/23  PIZZA AGAIN"},
    {"8005550123", "8005550123  03/22/23  ACME TRAVEL"},
    {"8005550177", "8005550177  05/05/23  LONG DISTANCE"},
};

// A call-log line in its fixed columns: number, date at 26, time at 36,
// name at 43.
std::string CallLine(const Call& call) {
  std::string line(43, ' ');
  line.replace(0, std::string(call.number).size(), call.number);
  line.replace(26, 8, call.date);
  line.replace(36, 5, call.time);
  return line + call.name;
}

// The lines of a list as its reader takes them: runs of CR and LF end a
// line, so a CR inside an entry would show here as a line of its own.
std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    if (end > at) lines.push_back(bytes.substr(at, end - at));
    at = bytes.find_first_not_of("\r\n", end);
    if (at == std::string::npos) break;
  }
  return lines;
}

// What is in a and not in b, counting repeats.
std::vector<std::string> Minus(std::vector<std::string> a, const std::vector<std::string>& b) {
  for (const std::string& line : b) {
    for (size_t i = 0; i < a.size(); i++) {
      if (a[i] == line) {
        a.erase(a.begin() + static_cast<long>(i));
        break;
      }
    }
  }
  return a;
}

enum ListId { NUMBERS, NAMES, FRIENDS, kLists };
const char* const kFileNames[kLists] = {kBlockedNumbersFileName, kBlockedNamesFileName,
                                        kFriendsFileName};

MemFile* InMemory(int list) {
  return list == NUMBERS ? session.app.blockedNumbers
         : list == NAMES ? session.app.blockedNames
                         : session.app.friends;
}

struct Files {
  std::string bytes[kLists];
};

Files ReadLists() {
  Files files;
  for (int i = 0; i < kLists; i++) files.bytes[i] = FuzzReadFile(FuzzPath(kFileNames[i]));
  return files;
}

// The list a command works on, or -1 for one that changes none.
int NamedList(const std::string& command) {
  if (command == "block" || command == "unblock") return NUMBERS;
  if (command == "block-name" || command == "unblock-name") return NAMES;
  if (command == "friend" || command == "unfriend") return FRIENDS;
  return -1;
}

// The one line a done add puts into its list, as its words describe it; ""
// when the words describe none (the add cannot have been done).
std::string DescribedLine(const std::vector<std::string>& w) {
  if (w[0] == "block-name" && w.size() == 2) return w[1];
  if ((w[0] == "block" || w[0] == "friend") && w.size() == 3) {
    return w[1] + "  " + kToday + "  " + w[2];
  }
  if (w[0] == "block" && w.size() == 2) {
    auto found = kFromCallLog.find(w[1]);
    return found == kFromCallLog.end() ? "" : found->second;
  }
  return "";
}

void CheckRequest(const std::string& line, const std::vector<std::string>& words,
                  const ControlAnswer& answer, const Files& before, const Files& after) {
  const std::string request = FuzzShow(line);
  int named = words.empty() ? -1 : NamedList(words[0]);
  for (int i = 0; i < kLists; i++) {
    for (const std::string& l : Lines(after.bytes[i])) {
      if (FirstControlByte(l) >= 0) {
        FuzzFail(request + " left the line " + FuzzShow(l) + " in " + kFileNames[i]);
      }
    }
    MemFile* list = InMemory(i);
    FuzzCheck(list != nullptr, "the lists stay open");
    if (std::string(list->buffer, static_cast<size_t>(mlength(list))) != after.bytes[i]) {
      FuzzFail(request + " left " + kFileNames[i] + " in memory other than on disk");
    }
    if (i != named && after.bytes[i] != before.bytes[i]) {
      FuzzFail(request + " changed " + kFileNames[i] + ", which it does not name: " +
               FuzzShow(after.bytes[i]));
    }
  }
  if (answer.code != kControlDone || named < 0) {
    if (named >= 0 && after.bytes[named] != before.bytes[named]) {
      FuzzFail(request + " was refused (" + answer.text + ") but changed " + kFileNames[named]);
    }
    return;
  }
  for (const std::string& w : words) {
    if (FirstControlByte(w) >= 0) FuzzFail(request + " with a control byte was carried out");
  }
  std::vector<std::string> was = Lines(before.bytes[named]);
  std::vector<std::string> is = Lines(after.bytes[named]);
  std::vector<std::string> added = Minus(is, was);
  std::vector<std::string> removed = Minus(was, is);
  const std::string& command = words[0];
  if (command == "block" || command == "friend" || command == "block-name") {
    std::string described = DescribedLine(words);
    if (described.empty() || added.size() != 1 || added[0] != described || !removed.empty()) {
      FuzzFail(request + " added " + std::to_string(added.size()) + " line(s), first " +
               (added.empty() ? std::string("none") : FuzzShow(added[0])) + ", removed " +
               std::to_string(removed.size()) + "; its words describe " + FuzzShow(described));
    }
    return;
  }
  // A removal: only lines of what it names, and none of them left.
  const std::string& what = words[1];
  bool byName = command == "unblock-name";
  // A line of the entry: the name itself, or the number as its first word.
  auto isOf = [&](const std::string& l) {
    return byName ? l == what : l == what || l.rfind(what + " ", 0) == 0;
  };
  if (!added.empty() || removed.empty()) {
    FuzzFail(request + " was done but added " + std::to_string(added.size()) + " and removed " +
             std::to_string(removed.size()) + " line(s)");
  }
  // Removed: lines whose first ten characters are the number (of which its
  // first word is one) or that are the name.
  for (const std::string& l : removed) {
    bool named = byName ? l == what : l.compare(0, 10, what) == 0;
    if (!named) FuzzFail(request + " removed " + FuzzShow(l) + ", which it does not name");
  }
  for (const std::string& l : is) {
    if (isOf(l)) FuzzFail(request + " left " + FuzzShow(l));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzPinClock();
  FuzzSkipFsync();
  std::snprintf(session.app.dataFolder, sizeof session.app.dataFolder, "%s/",
                FuzzFolder().c_str());
  LogSetFolder(session.app.dataFolder);
  std::string log;
  for (const Call& call : kCalls) log += CallLine(call) + "\r\n";
  FuzzWriteFile(FuzzPath(kCallLogFileName), log.data(), log.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* contents[kLists] = {kNumbers, kNames, kFriends};
  for (int i = 0; i < kLists; i++) {
    FuzzWriteFile(FuzzPath(kFileNames[i]), contents[i], std::string(contents[i]).size());
  }
  OpenLists(session);

  std::string input(reinterpret_cast<const char*>(data), size);
  size_t at = 0;
  for (size_t requests = 0; at < input.size() && requests < kRequestsMax; requests++) {
    size_t end = input.find('\n', at);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(at, end - at);
    at = end + 1;
    // The server answers a longer one "Request too long." unread.
    if (line.size() + 1 > static_cast<size_t>(kControlRequestMax)) continue;

    Files before = ReadLists();
    std::vector<std::string> words = DecodeRequest(line);
    ControlAnswer answer = RunControlCommand(session, words);
    LogControlCommand(words, answer);
    CheckRequest(line, words, answer, before, ReadLists());
  }

  CloseLists(session);
  PlatFileDelete(FuzzPath(kProgramLogFileName).c_str());
  return 0;
}
