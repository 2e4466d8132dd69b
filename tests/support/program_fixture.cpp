/*
 * Starts built programs as child processes with an environment put together for each run, follows
 * them through their log file and collects their exit codes. The methods that start a program go
 * through Spawn and note its pid in running_; Reap waits for it, kills it at the deadline and
 * takes the pid out again, and the destructor kills what is left there. Changes to environment,
 * ports or working folder reach only programs started afterwards. Free functions beside the class
 * rebuild expected file texts and supply the monotonic clock the deadlines are measured on.
 */
#include "support/program_fixture.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

#include "support/modemsim_fixture.h"
#include "support/temp_dir.h"

extern char** environ;

long long SteadyNowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
  long long deadline = SteadyNowMs() + timeoutMs;
  // The condition is asked before the clock, so it is tried at least once even with a timeout of
  // 0.
  while (!done()) {
    if (SteadyNowMs() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

long long ResidentKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    // atoll skips the blanks after the colon and stops before the unit: "VmRSS:   1234 kB" gives
    // 1234. A process that has ended but is not yet collected has no such line, which gives -1.
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return -1;
}

std::vector<std::string> OutputLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    // A last line without a newline still counts: "a\nb" gives two lines, "a\n" only one. A CR
    // stays in its line.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string FreshSettingsText(const std::string& written, const std::string& com,
                              const std::string& areacode) {
  // Finds the key only at the start of a line. A missing key, an empty value or a non-digit, as in
  // "-5", gives "?", so the text built here then differs from written and the comparison fails.
  auto number = [&written](const char* key) {
    std::string start = std::string(key) + "=";
    size_t at = written.rfind(start, 0) == 0 ? 0 : written.find("\n" + start);
    if (at == std::string::npos) return std::string("?");
    at = written.find('=', at) + 1;
    size_t end = written.find("\r\n", at);
    if (end == std::string::npos || end == at) return std::string("?");
    std::string digits = written.substr(at, end - at);
    bool decimal = digits.find_first_not_of("0123456789") == std::string::npos;
    return decimal ? digits : std::string("?");
  };
  return "[common]\r\nwindowx=" + number("windowx") + "\r\nwindowy=" + number("windowy") +
         "\r\nhang800=0\r\nhang900=0\r\nnameeqnmbr=0\r\ncom=" + com + "\r\nareacode=" +
         areacode +
         "\r\n[modem]\r\nanswer=ATH1\r\nhangup=ATH0\r\ninitcmd1=ATE0\r\ninitcmd2=ATH0\r\n"
         "initcmd3=AT#CID=1\r\ninitcmd4=\r\ninitcmd5=\r\n";
}

std::string SettingsOverPortText(const std::string& written, const std::string& com) {
  std::string fresh = FreshSettingsText(written, com);
  // Moves "com=N" from its place among the added keys to the top.
  std::string comLine = "com=" + com + "\r\n";
  // Searching with the line end in front ties the match to a whole line; erasing from at + 2
  // leaves that line end to the key before it.
  size_t at = fresh.find("\r\n" + comLine);
  if (at != std::string::npos) fresh.erase(at + 2, comLine.size());
  return "[common]\r\n" + comLine + fresh.substr(std::string("[common]\r\n").size());
}

std::string TraceStream(const std::vector<std::string>& texts, const std::string& direction) {
  std::string prefix = "TraceTableDump: " + direction + " = ";
  std::string joined;
  for (const std::string& t : texts) {
    if (t.rfind(prefix, 0) == 0) joined += t.substr(prefix.size());
  }
  return joined;
}

std::string CallLogFileLine(const std::string& number, const std::string& mmdd,
                        const std::string& hhmm, const std::string& name) {
  time_t now = time(nullptr);
  struct tm parts{};
  localtime_r(&now, &parts);
  char year[8];
  strftime(year, sizeof year, "%y", &parts);
  std::string line = number;
  // Pads the number to 26 columns; a longer one is kept whole and pushes the rest to the right.
  // With "0314" and "0905" the date starts "03/14/" and the time reads "09:05".
  if (line.size() < 26) line.resize(26, ' ');
  line += mmdd.substr(0, 2) + "/" + mmdd.substr(2, 2) + "/" + year + "  " + hhmm.substr(0, 2) +
          ":" + hhmm.substr(2, 2) + "  " + name;
  return line + "\r\n";
}

VexorRun::VexorRun(const std::string& folder) : folder_(folder) {
  // A folder that already exists is no error here, so a second run can take up the data a first
  // one left.
  mkdir(DataFolder().c_str(), 0700);
  mkdir(RuntimeFolder().c_str(), 0700);
  env_["APPDATA"] = folder_;
  env_["XDG_RUNTIME_DIR"] = RuntimeFolder();
  env_["QT_QPA_PLATFORM"] = "offscreen";
  env_["VEXOR_BOXES"] = "print";
  MapPorts({});
}

VexorRun::~VexorRun() {
  // Waiting after the SIGKILL makes sure that none of these children still writes into the folder
  // once the destructor returns.
  for (pid_t pid : running_) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
}

void VexorRun::MapPorts(const std::map<int, std::string>& devices) {
  // Drops every earlier VEXOR_COM entry, so each call replaces the whole mapping and does not add
  // to it.
  for (auto it = env_.begin(); it != env_.end();) {
    it = it->first.rfind("VEXOR_COM", 0) == 0 ? env_.erase(it) : std::next(it);
  }
  // The ports are set empty, not left out: Spawn passes on inherited variables that env_ does not
  // name, so a VEXOR_COM3 of this process would otherwise reach the child.
  for (int n = 1; n <= 10; n++) env_["VEXOR_COM" + std::to_string(n)] = "";
  for (const auto& [n, path] : devices) env_["VEXOR_COM" + std::to_string(n)] = path;
}

void VexorRun::SetEnv(const std::string& name, const std::string& value) {
  env_[name] = value;
  unset_.erase(name);
}

// Erasing the name from env_ alone would let this process's own value through in Spawn; unset_
// holds that back too.
void VexorRun::UnsetEnv(const std::string& name) {
  env_.erase(name);
  unset_.insert(name);
}

void VexorRun::WriteData(const std::string& name, const std::string& bytes) const {
  WriteFileBytes(DataFile(name), bytes);
}

void VexorRun::Settings(int com) const {
  WriteData("vexor.ini", "[common]\r\ncom=" + std::to_string(com) + "\r\n");
}

// Gives fork's result, -1 on failure, and leaves it to the caller to note the pid in running_.
// args[0] must be a path, since execve does not search PATH.
pid_t VexorRun::Spawn(const std::vector<std::string>& args, const std::string& outputPath) {
  // Everything the child needs is built before fork: after it only
  // async-signal-safe calls are made.
  std::vector<std::string> envText;
  for (char** e = environ; *e; e++) {
    const char* eq = strchr(*e, '=');
    std::string name = eq ? std::string(*e, eq - *e) : std::string(*e);
    if (env_.count(name) == 0 && unset_.count(name) == 0) envText.push_back(*e);
  }
  for (const auto& [name, value] : env_) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  // These pointers lead into the strings of envText, which must not grow or change from here until
  // execve.
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> argText = args;
  std::vector<char*> argv;
  for (auto& a : argText) argv.push_back(a.data());
  argv.push_back(nullptr);

  const char* working = workingFolder_.empty() ? nullptr : workingFolder_.c_str();
  pid_t pid = fork();
  if (pid == 0) {
    // A failure in the child shows only as its exit code: 126 when the working folder cannot be
    // entered, 127 when the program cannot be executed.
    if (working && chdir(working) != 0) _exit(126);
    // O_APPEND lets several children share one output file without writing over each other. The
    // open follows chdir, so a relative path counts from the working folder.
    int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, 0);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

std::string VexorRun::Program() {
  const char* chosen = std::getenv("VEXOR_E2E_PROGRAM");
  // The variable holds a name inside VEXOR_BINARY_DIR, and an empty one counts as not set. A path
  // given to UseProgram is taken as it stands.
  return std::string(VEXOR_BINARY_DIR) + "/" + (chosen && *chosen ? chosen : "vexor");
}

pid_t VexorRun::Start(const std::vector<std::string>& extra) {
  std::vector<std::string> args = {program_.empty() ? Program() : program_};
  args.insert(args.end(), extra.begin(), extra.end());
  pid_t pid = Spawn(args, ErrorsPath());
  if (pid > 0) running_.push_back(pid);
  return pid;
}

int VexorRun::Reap(pid_t pid, int timeoutMs) {
  long long deadline = SteadyNowMs() + timeoutMs;
  int status = 0;
  int code = -1;
  for (;;) {
    // waitpid has no timeout of its own, so it is polled without blocking every 10 ms.
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      // An exit with 3 gives 3; an end by SIGTERM (15) gives 128 + 15 = 143.
      code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (done < 0 || SteadyNowMs() >= deadline) {
      // Zero means the child still runs, so it is killed and collected while code stays -1. When
      // waitpid fails, as for a pid already collected, nothing is killed: the number may belong to
      // another process by now.
      if (done == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A collected pid must leave the list, or the destructor would send SIGKILL to whatever process
  // has that number later.
  running_.erase(std::remove(running_.begin(), running_.end(), pid), running_.end());
  return code;
}

int VexorRun::Stop(pid_t pid, int signal, int timeoutMs) {
  kill(pid, signal);
  return Reap(pid, timeoutMs);
}

int VexorRun::WaitExit(pid_t pid, int timeoutMs) { return Reap(pid, timeoutMs); }

int VexorRun::Send(const std::vector<std::string>& lines) {
  std::vector<std::string> args = {std::string(VEXOR_BINARY_DIR) + "/vexor-send"};
  args.insert(args.end(), lines.begin(), lines.end());
  pid_t pid = Spawn(args, SendOutputPath());
  if (pid <= 0) return -1;
  running_.push_back(pid);
  return Reap(pid, 30000);
}

pid_t VexorRun::StartProgram(const std::string& name, const std::vector<std::string>& extra) {
  std::vector<std::string> args = {std::string(VEXOR_BINARY_DIR) + "/" + name};
  args.insert(args.end(), extra.begin(), extra.end());
  pid_t pid = Spawn(args, ErrorsPath());
  if (pid > 0) running_.push_back(pid);
  return pid;
}

pid_t VexorRun::StartCtl(const std::vector<std::string>& args, const std::string& outputPath) {
  std::vector<std::string> all = {std::string(VEXOR_BINARY_DIR) + "/vexor-ctl"};
  all.insert(all.end(), args.begin(), args.end());
  pid_t pid = Spawn(all, outputPath);
  if (pid > 0) running_.push_back(pid);
  return pid;
}

int VexorRun::Ctl(const std::vector<std::string>& args, std::string* output) {
  std::string path = folder_ + "/ctl.txt";
  // Spawn appends to the output file, so without this the output would begin with that of earlier
  // calls.
  std::remove(path.c_str());
  pid_t pid = StartCtl(args, path);
  if (pid <= 0) return -1;
  int code = Reap(pid, 30000);
  if (output) *output = ReadFileBytes(path);
  return code;
}

std::vector<int> VexorRun::SendTogether(const std::vector<std::vector<std::string>>& senders,
                                        int timeoutMs) {
  std::vector<pid_t> pids;
  for (const auto& lines : senders) {
    std::vector<std::string> args = {std::string(VEXOR_BINARY_DIR) + "/vexor-send"};
    args.insert(args.end(), lines.begin(), lines.end());
    pid_t pid = Spawn(args, SendOutputPath());
    if (pid > 0) running_.push_back(pid);
    // A failed start keeps its place in the list, so that the codes line up with senders.
    pids.push_back(pid);
  }
  std::vector<int> codes;
  long long deadline = SteadyNowMs() + timeoutMs;
  for (pid_t pid : pids) {
    // All senders share one deadline: when the first takes 12 s of 30, the second has 18 left.
    // With 0 left Reap still looks once, so a sender that has already ended gives its real code.
    long long left = deadline - SteadyNowMs();
    codes.push_back(pid > 0 ? Reap(pid, left > 0 ? static_cast<int>(left) : 0) : -1);
  }
  return codes;
}

std::string VexorRun::Errors() const { return ReadFileBytes(ErrorsPath()); }
std::string VexorRun::Log() const { return ReadFileBytes(DataFile("vexor_log.txt")); }
std::vector<std::string> VexorRun::LogTexts() const { return ProgramLogLines(DataFolder()); }

long long VexorRun::LogIndex(const std::string& text) const {
  auto texts = LogTexts();
  // Compares whole message texts, while WaitForLog and CountInLog match any part of the raw bytes,
  // stamps included.
  auto it = std::find(texts.begin(), texts.end(), text);
  return it == texts.end() ? -1 : static_cast<long long>(it - texts.begin());
}

bool VexorRun::WaitForLog(const std::string& text, int timeoutMs) const {
  long long deadline = SteadyNowMs() + timeoutMs;
  for (;;) {
    // A line left by an earlier program in the same folder counts as well. To wait for a new one,
    // take CountInLog beforehand and ask WaitForLogCount for one more.
    if (Log().find(text) != std::string::npos) return true;
    if (SteadyNowMs() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int VexorRun::CountInLog(const std::string& text) const {
  std::string bytes = Log();
  int count = 0;
  // The search moves on by one byte, so overlapping matches count: "aa" occurs three times in
  // "aaaa".
  for (size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) count++;
  return count;
}

bool VexorRun::WaitForLogCount(const std::string& text, int count, int timeoutMs) const {
  long long deadline = SteadyNowMs() + timeoutMs;
  for (;;) {
    if (CountInLog(text) >= count) return true;
    if (SteadyNowMs() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
