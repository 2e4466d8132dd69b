// What every program says of itself: --help, -h and --version answer on
// standard output with exit code 0 before anything else happens (no data
// folder made, no lock taken, nothing sent to a running program, no window),
// and vexor-send takes "--" before a line that begins with "--".
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_fixture.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

struct Ran {
  int code = -1;  // the exit code; 128 + a signal; -1 when it had to be killed
  std::string out;
  std::string err;
};

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

// A working folder, a data-folder parent (APPDATA) and a run-time folder in
// which something of this user listens at both sockets, as a running
// program would: a program that goes on past its options leaves a trace in
// one of them.
class ProgramArgsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"work", "app", "run"}) {
      ASSERT_EQ(mkdir(dir_.File(name).c_str(), 0700), 0) << name;
    }
    feed_ = Listen("vexor.sock");
    control_ = Listen("vexor-ctl.sock");
    ASSERT_GE(feed_, 0);
    ASSERT_GE(control_, 0);
  }
  void TearDown() override {
    close(feed_);
    close(control_);
  }

  int Listen(const char* name) const {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s/%s", dir_.File("run").c_str(),
                  name);
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, 4) != 0) {
      close(fd);
      return -1;
    }
    return fd;
  }

  // Starts program of the build with args in the working folder.
  pid_t Spawn(const std::string& program, const std::vector<std::string>& args) const {
    std::vector<std::string> env;
    for (char** e = environ; *e; e++) env.push_back(*e);
    env.push_back("APPDATA=" + dir_.File("app"));
    env.push_back("XDG_RUNTIME_DIR=" + dir_.File("run"));
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("VEXOR_BOXES=print");
    for (int n = 1; n <= 10; n++) env.push_back("VEXOR_COM" + std::to_string(n) + "=");
    std::vector<std::string> argText = {std::string(VEXOR_BINARY_DIR) + "/" + program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string work = dir_.File("work");
    std::string out = dir_.File("out.txt");
    std::string err = dir_.File("err.txt");
    pid_t pid = fork();
    if (pid == 0) {
      int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int in = open("/dev/null", O_RDONLY);
      if (o < 0 || e < 0 || in < 0 || chdir(work.c_str()) != 0) _exit(126);
      dup2(in, 0);
      dup2(o, 1);
      dup2(e, 2);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    return pid;
  }

  // Waits for pid (killing it after timeoutMs) and gives what it wrote.
  Ran Finish(pid_t pid, int timeoutMs = 5000) const {
    Ran ran;
    int status = 0;
    bool ended = WaitUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, timeoutMs);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    } else {
      ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    ran.out = ReadFileBytes(dir_.File("out.txt"));
    ran.err = ReadFileBytes(dir_.File("err.txt"));
    return ran;
  }

  Ran Run(const std::string& program, const std::vector<std::string>& args) const {
    return Finish(Spawn(program, args));
  }

  // Whether a peer has connected to the listener fd and waits to be taken.
  static bool Knocked(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

  // Takes one connection at the feed socket and reads it to its end.
  std::string TakeFeed() const {
    pollfd p{feed_, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return "(nobody connected)";
    int fd = accept(feed_, nullptr, nullptr);
    if (fd < 0) return "(accept failed)";
    std::string got;
    char chunk[256];
    ssize_t n;
    pollfd q{fd, POLLIN, 0};
    while (poll(&q, 1, 5000) > 0 && (n = read(fd, chunk, sizeof chunk)) > 0) {
      got.append(chunk, static_cast<size_t>(n));
    }
    close(fd);  // vexor-send's sign that every line was taken
    return got;
  }

  TempDir dir_;
  int feed_ = -1;
  int control_ = -1;
};

std::string VersionLine(const std::string& program) {
  return program + " " + std::to_string(VEXOR_VERSION_MAJOR) + "." +
         std::to_string(VEXOR_VERSION_MINOR) + "." + std::to_string(VEXOR_VERSION_PATCH) + "." +
         std::to_string(VEXOR_VERSION_TWEAK) + "\n";
}

TEST_F(ProgramArgsTest, HelpAndVersionAnswerBeforeAnythingStarts) {
  std::vector<std::string> programs = {"vexord", "vexor-send", "vexor-ctl", "vexor-modemsim"};
  if (FileExists(std::string(VEXOR_BINARY_DIR) + "/vexor")) programs.push_back("vexor");
  for (const std::string& program : programs) {
    for (const char* option : {"--help", "-h", "--version"}) {
      SCOPED_TRACE(program + " " + option);
      Ran ran = Run(program, {option});
      EXPECT_EQ(ran.code, 0) << ran.out << ran.err;
      if (std::string(option) == "--version") {
        EXPECT_EQ(ran.out, VersionLine(program));
      } else {
        EXPECT_EQ(ran.out.rfind("usage: " + program + " ", 0), 0u) << ran.out;
      }
      EXPECT_EQ(ran.err, "");
      EXPECT_EQ(Entries(dir_.File("work")), std::vector<std::string>{});
      EXPECT_EQ(Entries(dir_.File("app")), std::vector<std::string>{});
      EXPECT_EQ(Entries(dir_.File("run")).size(), 2u);  // the two sockets, no lock
      EXPECT_FALSE(Knocked(feed_));
      EXPECT_FALSE(Knocked(control_));
    }
  }
}

// Options are looked for in the first argument only: a line that begins
// with "--" goes after "--", and one among the lines is a line.
TEST_F(ProgramArgsTest, VexorSendTakesDoubleDashBeforeALineThatBeginsWithIt) {
  struct Case {
    std::vector<std::string> args;
    std::string sent;
  } cases[] = {
      {{"--", "--version"}, "--version\n"},
      {{"--", "-h", "NMBR = 6135550123"}, "-h\nNMBR = 6135550123\n"},
      {{"--", "--"}, "--\n"},
      {{"NMBR = 6135550123", "--help"}, "NMBR = 6135550123\n--help\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    pid_t pid = Spawn("vexor-send", c.args);
    EXPECT_EQ(TakeFeed(), c.sent);
    Ran ran = Finish(pid);
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_EQ(ran.out + ran.err, "");
  }
}

TEST_F(ProgramArgsTest, VexorSendRefusesAnUnknownOptionAndSendsNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"--versoin"}, "vexor-send: unknown option --versoin; put -- before a line that begins with --\n"},
      {{"--"}, ""},  // no line after it: the usage
      {{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    Ran ran = Run("vexor-send", c.args);
    EXPECT_EQ(ran.code, 2);
    EXPECT_EQ(ran.out, "");
    if (c.err.empty()) {
      EXPECT_EQ(ran.err.rfind("usage: vexor-send ", 0), 0u) << ran.err;
    } else {
      EXPECT_EQ(ran.err, c.err);
    }
    EXPECT_FALSE(Knocked(feed_));
  }
}

}  // namespace
