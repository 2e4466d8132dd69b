// The whole program as a person runs it, for end-to-end tests and benchmarks:
// the built `vexor` started with a data folder ("APPDATA"), a runtime folder
// (XDG_RUNTIME_DIR) and serial-port mapping of its own, boxes printed on
// standard error (VEXOR_BOXES=print), the window drawn offscreen.
//
// Each VexorRun owns one folder (a TempDir path normally) and passes its
// environment to the programs it starts explicitly, never through this
// process's environment, so several runs may live side by side in one process
// (the benchmarks start many). Every COM1..COM10 maps to nothing unless
// MapPorts names it, so no run reaches a real serial port. Use one VexorRun
// from one thread; the log readers only read files and may be called from any
// thread.
//
//   TempDir dir;
//   ModemSim sim(dir.path());
//   VexorRun run(dir.path());
//   run.MapPorts({{1, sim.Device()}});
//   run.Settings(1);
//   pid_t vexor = run.Start();
//   run.WaitForLog("Running Online", 20000);
//   ...
//   run.Stop(vexor);   // SIGTERM, then the exit code
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

// The lines of a program's output, without their line ends.
std::vector<std::string> OutputLines(const std::string& text);

// CLOCK_MONOTONIC in milliseconds: the clock of the simulator's transcript.
long long SteadyNowMs();

// Asks done() every 20 ms until it holds (true) or timeoutMs has passed (false).
bool WaitUntil(const std::function<bool()>& done, int timeoutMs);

// Resident memory of a running process in kB (VmRSS in /proc/<pid>/status),
// or -1 when it cannot be read.
long long ResidentKb(pid_t pid);

// The settings file as a shutdown writes it into a folder that had none: the
// fourteen keys in their order, com and the texts as given, windowx and
// windowy copied from written (where the window stood depends on the screen;
// each must be a decimal number there, else "?" is put in its place), so
// comparing the result with written checks every other byte.
std::string FreshSettingsText(const std::string& written, const std::string& com,
                              const std::string& areacode = "");

// The same for a shutdown that writes over the file VexorRun::Settings(com)
// made: com keeps its place as the first key, every other key is added
// after it in the order of the fresh file.
std::string SettingsOverPortText(const std::string& written, const std::string& com);

// The bytes of one direction ("Tx" or "Rx") of the serial traces among the
// log texts, as rendered there: the runs of that direction joined in order.
std::string TraceStream(const std::vector<std::string>& texts, const std::string& direction);

// A call-log line as the program writes it today: number, date MMDD and
// time HHMM of the caller-ID block, name, with the year of this computer's
// clock, in the fixed columns, followed by CR LF.
std::string CallLogFileLine(const std::string& number, const std::string& mmdd,
                        const std::string& hhmm, const std::string& name);

class VexorRun {
 public:
  // Makes folder/Vexor (the data folder) and folder/run (the runtime folder).
  explicit VexorRun(const std::string& folder);
  ~VexorRun();  // kills what still runs (SIGKILL) and waits for it
  VexorRun(const VexorRun&) = delete;
  VexorRun& operator=(const VexorRun&) = delete;

  // COM<n> names devices[n]; every other port of 1..10 names nothing.
  void MapPorts(const std::map<int, std::string>& devices);
  // One more variable for the programs started from now on ("" sets it empty).
  void SetEnv(const std::string& name, const std::string& value);
  // No such variable for the programs started from now on, whatever this
  // process has (as `env -u NAME`); SetEnv gives it back.
  void UnsetEnv(const std::string& name);
  // The working directory of the programs started from now on ("": this
  // process's, as at first).
  void SetWorkingFolder(const std::string& folder) { workingFolder_ = folder; }

  const std::string& Folder() const { return folder_; }
  std::string DataFolder() const { return folder_ + "/Vexor"; }
  std::string DataFile(const std::string& name) const { return DataFolder() + "/" + name; }
  std::string RuntimeFolder() const { return folder_ + "/run"; }
  void WriteData(const std::string& name, const std::string& bytes) const;
  // A settings file holding only the port number.
  void Settings(int com) const;

  // The program Start runs: vexor, or the one VEXOR_E2E_PROGRAM names in
  // this process's environment (vexord: the same cases without a window).
  static std::string Program();
  // The program Start runs from now on instead (a build of another commit,
  // for a benchmark).
  void UseProgram(const std::string& path) { program_ = path; }
  // Starts the program with extra arguments; its standard output and error
  // are appended to ErrorsPath().
  pid_t Start(const std::vector<std::string>& extra = {});
  // Sends signal, then waits up to timeoutMs: the exit code, 128 + the signal
  // that ended it, or -1 when it had to be killed.
  int Stop(pid_t pid, int signal = 15, int timeoutMs = 15000);
  // Waits for a program of this run to end by itself (same codes as Stop).
  int WaitExit(pid_t pid, int timeoutMs);
  // Starts another program of the build (vexord, say) the way Start does.
  pid_t StartProgram(const std::string& name, const std::vector<std::string>& extra = {});
  // Runs vexor-ctl with args and waits for it (30 s at most): its exit code
  // (-1 when it had to be killed); output gets what it wrote to standard
  // output and error.
  int Ctl(const std::vector<std::string>& args, std::string* output = nullptr);
  // Starts vexor-ctl without waiting, its output to outputPath; WaitExit ends it.
  pid_t StartCtl(const std::vector<std::string>& args, const std::string& outputPath);
  // Runs vexor-send with lines; its exit code (-1 after 30 s). Its output is
  // appended to SendOutputPath().
  int Send(const std::vector<std::string>& lines);
  // Runs one vexor-send per list of lines, all at once; their exit codes in
  // the same order (-1 for one still running after timeoutMs in all).
  std::vector<int> SendTogether(const std::vector<std::vector<std::string>>& senders,
                                int timeoutMs = 30000);

  std::string ErrorsPath() const { return folder_ + "/stderr.txt"; }
  std::string SendOutputPath() const { return folder_ + "/send.txt"; }
  std::string Errors() const;
  std::string Log() const;  // the program log's bytes
  // The program log's message texts in order, without stamps and line ends.
  std::vector<std::string> LogTexts() const;
  // The index in LogTexts() of the first line equal to text, or -1.
  long long LogIndex(const std::string& text) const;
  // Waits until the log holds text anywhere in its bytes; false after timeoutMs.
  bool WaitForLog(const std::string& text, int timeoutMs) const;
  // How often text occurs in the log's bytes.
  int CountInLog(const std::string& text) const;
  // Waits until text occurs at least count times in the log; false after
  // timeoutMs.
  bool WaitForLogCount(const std::string& text, int count, int timeoutMs) const;

 private:
  pid_t Spawn(const std::vector<std::string>& args, const std::string& outputPath);
  int Reap(pid_t pid, int timeoutMs);

  std::string folder_;
  std::map<std::string, std::string> env_;
  std::set<std::string> unset_;
  std::string workingFolder_;
  std::vector<pid_t> running_;
  std::string program_;
};
