// The program log: "vexor_log.txt" in the data folder, one time-stamped line
// per message, and for level 2 an echo in the main window's list.
//
// LogMessage may be called from any thread (level 2 only on the UI thread).
// The file is opened, appended and closed for every message (a moment later
// for the lines of a LogDeferral, below); the appends of the process are
// serialised, so lines of two threads never mix. Every line on disk ends
// with CR LF. LogMessage takes only the program log's own lock
// (after the list-view echo), so a thread that holds a lock of its own, such
// as the call-log writer, may log without any order of locks to keep.
//
// A line the file does not take (a full disk) is kept and written ahead of a
// later one (see LogBacklog); that it cannot be written is said once on
// standard error, the only place left to say it.
//
// RotateLogFile runs at start-up, before the first line of the run, for
// both logs. The program log is held to the same rule while the program
// runs: a line that brings it to its limit moves it to its backup, as a
// start then would. The size is kept as a running count of the bytes
// appended (measured once, and again before a move), so a line costs no
// extra system call.
#pragma once

// The program log's file in the data folder, and the name a rotated log takes
// beside it: its own name with this added.
inline constexpr char kProgramLogFileName[] = "vexor_log.txt";
inline constexpr char kBackupSuffix[] = ".backup";

// The program log's rotation limit, in thousands of bytes.
constexpr int kProgramLogLimitThousands = 256;

// Longest message text that fits a 255-character file line behind the
// 20-character "[MM/DD/YY HH:MM:SS] " prefix; longer texts are cut.
constexpr int kLogMessageMax = 235;

// The levels: kLogFile, the file only; kLogShown, the list view too
// ("[HH:MM:SS] text"), before and regardless of the file write. Any other
// level behaves as kLogFile.
inline constexpr int kLogFile = 1;
inline constexpr int kLogShown = 2;
// The data folder whose "vexor_log.txt" LogMessage writes: start-up names
// it once the folder is known, before any thread but the UI thread runs;
// until then, and for a folder that leaves no room for the file name, lines
// go to the working folder's file and nowhere respectively. LogFolderSet:
// whether a folder was named.
void LogSetFolder(const char* dataFolder);
bool LogFolderSet();

void LogMessage(const char* text, int level);

// printf-style LogMessage. The format is always a literal of the program;
// outside text only ever fills a %s.
void LogPrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Holding back level-1 lines: while a LogHold is begun on a thread, that
// thread's level-1 messages do not go to the file; the hold counts them and
// keeps the first, so a task retried every few seconds (the modem's
// reconnect) can write one line for many tries. Level 2 is never held, and
// other threads log as usual. Holds do not nest; End on the thread that began.
struct LogHold {
  char first[kLogMessageMax + 1];  // the first held message ("" for none)
  int count;                       // messages held
};
void LogHoldBegin(LogHold* hold);
void LogHoldEnd();

// Lines written a moment later, for a span that must not wait for the
// disk: while a LogDeferral lives on a thread, that thread's lines are
// stamped as they come and kept, and written, in order and as they would
// have been, when it ends or at LogDeferredFlush. The tick takes a call's
// lines under one, so nothing is written between its last line and its
// answer; a box flushes them first (ShowBox). Other threads log as usual.
// An inner deferral is part of the outer one. UI thread (any one thread).
class LogDeferral {
 public:
  LogDeferral();
  ~LogDeferral();
  LogDeferral(const LogDeferral&) = delete;
  LogDeferral& operator=(const LogDeferral&) = delete;

 private:
  bool owner_;
};
// Writes the lines this thread holds now; the deferral goes on.
void LogDeferredFlush();

// Moves the file at path to path + kBackupSuffix (deleting an older backup first)
// when it holds limitThousands x 1000 bytes or more. Silent in every case.
void RotateLogFile(int limitThousands, const char* path);

// One line on standard error, "Vexor: text", for what cannot go to the
// program log or must be seen after the window is gone. Any thread.
void TellStandardError(const char* text);
// Put before every such line from now on ("" by default): vexord's journal
// priority. prefix must live as long as the process; main thread, before
// other threads start.
void SetStandardErrorPrefix(const char* prefix);

// --- Appending whole lines to a log file that may run out of room -----------
//
// Both logs (this one and the call log) append through a LogBacklog of their
// own. An append that fails for want of room (the write, or opening a file
// that is not there yet) leaves nothing of the line in the file and keeps the
// line; the next append writes the kept lines first, oldest first, so the
// file keeps the order of its lines and loses one only when more than
// kBacklogLines wait (the oldest goes). Any other failure to open the file
// loses that one line, as it always did.
//
// A LogBacklog has no lock of its own: its owner uses it under its own (the
// program log's mutex; the call-log writer is its backlog's only thread).
constexpr int kBacklogLines = 32;
constexpr int kBacklogLineMax = 258;  // 255 characters, CR LF and the NUL

struct LogBacklog {
  char lines[kBacklogLines][kBacklogLineMax];  // each with its CR LF
  int head;     // oldest kept line
  int count;    // lines kept
  int failing;  // 1 from a failed append until every kept line is written
  int dropped;  // lines dropped since failing began
};

enum LogAppendResult {
  LOG_APPEND_WRITTEN,  // the line (and every kept line before it) is in the file
  LOG_APPEND_KEPT,     // not written yet: kept for the next append
  LOG_APPEND_LOST,     // the file could not be opened: the line is gone
};

// What an append changed that the owner should tell, once each.
struct LogAppendNews {
  int startedFailing;  // errno of the append that began a failing stretch, else 0
  int firstDrop;       // 1 when this append dropped the stretch's first line
  int recovered;       // 1 when this append wrote every kept line again
  int droppedInAll;    // with recovered: lines dropped during the stretch
  long long appended;  // bytes this append wrote to the file, kept lines included
};

void LogBacklogReset(LogBacklog* backlog);
// Appends the kept lines, then line (CR LF included; nullptr: only the kept
// lines), to the file at path. news is filled in.
LogAppendResult LogAppendLine(LogBacklog* backlog, const char* path, const char* line,
                              LogAppendNews* news);
