// Test helpers for the modem link: the modem simulator as a child process,
// a bare pseudo-terminal pair, the port mapping, and counts of this process's
// descriptors and threads.
//
// ModemSim starts VEXOR_BINARY_DIR/vexor-modemsim with its control socket
// and transcript in a folder of the test (a TempDir), and ends it when it goes
// out of scope. Use it from one test thread; Transcript() and WaitFor() may
// be called from any thread, they only read the transcript file.
//
//   TempDir dir;
//   ModemSim sim(dir.path());                 // or ModemSim sim(dir.path(), dir.File("modem"));
//   MapComPorts({{3, sim.Device()}});          // COM3 is the simulator, COM1..10 nothing else
//   sim.Command("ring 4165551234 SMITH JOHN"); // "ok ringing call 1"
//   sim.WaitFor("host", "ATH1", 15000);
//   long long answeredAt = sim.Last("host", "ATH1").ms;
//   EXPECT_LT(sim.Last("host", "ATH1").seq, sim.Last("host", "ATH0").seq);
//
// Transcript records are "<ms> <kind> <text>" lines of the simulator (ms is
// CLOCK_MONOTONIC, the clock of PlatMonotonicMs): kinds host (a command line
// the program sent), echo, modem (a line the modem sent), raw, ring (its
// number within the call), hook (on/off), call, control, vanish. See
// vexor-modemsim --help. Order records by seq, their line in the transcript:
// the simulator writes them as the events happen, while two of them often
// share a millisecond. ms is for durations only.
//
// Before checking that the program sent nothing more, make sure it has
// written everything it was going to (the program's own step: for the whole
// program, a line sent through the simulator and seen in its log), then call
// Barrier(), so that everything it wrote is in the transcript.
#pragma once

#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

struct SimRecord {
  long long ms = -1;   // -1: no such record
  long long seq = -1;  // the record's line in the transcript, from 0; -1: none
  std::string kind;
  std::string text;
};

// The records of a transcript's bytes; a line without a blank is passed over
// but keeps its place in the count of lines.
std::vector<SimRecord> ParseTranscript(const std::string& bytes);

class ModemSim {
 public:
  // Starts the simulator; extraArguments go to its command line (e.g. "--cid").
  // linkPath, when not empty, is made a symbolic link to the device.
  explicit ModemSim(const std::string& folder, const std::string& linkPath = "",
                    const std::vector<std::string>& extraArguments = {});
  ~ModemSim();  // "quit", then waits for the process (SIGKILL after 5 s)
  ModemSim(const ModemSim&) = delete;
  ModemSim& operator=(const ModemSim&) = delete;

  bool Running() const { return pid_ > 0 && !device_.empty(); }
  // The path a port should name: the link when one was asked for, else the
  // pseudo-terminal itself.
  const std::string& Device() const { return linkPath_.empty() ? device_ : linkPath_; }
  const std::string& PtsPath() const { return device_; }
  const std::string& SocketPath() const { return socketPath_; }
  const std::string& TranscriptPath() const { return transcriptPath_; }
  pid_t Pid() const { return pid_; }

  // Sends one control command; gives the simulator's one-line answer
  // ("ok ...", "error ..."), or "" when it did not answer within 5 s.
  std::string Command(const std::string& line);

  std::vector<SimRecord> Transcript() const;
  // Records of kind whose text equals text (any text when text is empty).
  std::vector<SimRecord> Find(const std::string& kind, const std::string& text = "") const;
  int Count(const std::string& kind, const std::string& text = "") const;
  SimRecord Last(const std::string& kind, const std::string& text = "") const;
  // Waits until at least count such records exist; false after timeoutMs.
  bool WaitFor(const std::string& kind, const std::string& text, int timeoutMs,
               int count = 1) const;
  // Returns once everything written to the device before the call is in the
  // transcript: the simulator reads the device before its control socket,
  // and the answer to a control command comes after its own record. True
  // when that record is there; false when the simulator did not answer.
  bool Barrier();

 private:
  std::string folder_;
  std::string linkPath_;
  std::string socketPath_;
  std::string transcriptPath_;
  std::string device_;
  pid_t pid_ = -1;
  int control_ = -1;
  int barriers_ = 0;
};

// Points COM<n> at devices[n] for every n given and every other port of 1..10
// at nothing, so no test ever reaches a real serial port. Sets the
// environment of this process (and so of the programs it starts).
void MapComPorts(const std::map<int, std::string>& devices);

// A raw pseudo-terminal pair made by the test itself, for exact control of
// the bytes both ways. The test holds the master and a second hold on the
// device end, so the program under test may close and reopen the device.
class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master_ >= 0; }
  const std::string& Device() const { return device_; }
  int Master() const { return master_; }
  // The test's own descriptor of the device end (for tcgetattr).
  int Hold() const { return hold_; }
  // Writes bytes to the program's side.
  void Send(const std::string& bytes);
  // Reads what the program wrote: waits up to timeoutMs for the first byte,
  // then takes what follows within quietMs of each other.
  std::string Receive(int timeoutMs = 1000, int quietMs = 50);
  // Closes the master and the hold: the device vanishes under the program.
  void Vanish();

 private:
  int master_ = -1;
  int hold_ = -1;
  std::string device_;
};

// The texts of the program log's lines in folder ("vexor_log.txt"), without
// their "[MM/DD/YY HH:MM:SS] " stamps and CR LF.
std::vector<std::string> ProgramLogLines(const std::string& folder);

// Open descriptors and threads of this process (/proc/self/fd, /proc/self/task).
int CountOpenFds();
int CountThreads();
