#include "base/log.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "base/front_end.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"

namespace {

// Serialises the open-append-close of every line of the process, and guards
// gProgramBacklog.
std::mutex gLogFileMutex;
LogBacklog gProgramBacklog;

// The data folder the program log is in ("" until start-up names it, the
// working folder then); too long when it leaves no room for the file name.
// Guarded by gLogFileMutex.
char gLogFolder[260];
bool gLogFolderTooLong = false;

// The program log's size as this process counts it, for the file at
// gSizedPath; -1: to be measured. Guarded by gLogFileMutex.
long long gProgramLogSize = -1;
char gSizedPath[sizeof gLogFolder + sizeof kProgramLogFileName];

// After an append of appended bytes to the program log at path: the
// start-up rotation's rule, applied when the count reaches the limit. The
// file is measured before it moves, so a count that went wrong (the file
// was cut or replaced meanwhile) never moves a small log.
void RotateWhenFull(const char* path, long long appended) {
  if (gProgramLogSize < 0 || std::strcmp(path, gSizedPath) != 0) {
    std::snprintf(gSizedPath, sizeof gSizedPath, "%s", path);
    gProgramLogSize = PlatFileSize(path);
  } else {
    gProgramLogSize += appended;
  }
  const long long limit = static_cast<long long>(kProgramLogLimitThousands) * 1000;
  if (gProgramLogSize < limit) return;
  RotateLogFile(kProgramLogLimitThousands, path);
  // 0 once moved; the size it kept when the move failed or was not due, so
  // a stuck backup is tried again with the next line.
  long long now = PlatFileSize(path);
  gProgramLogSize = now < 0 ? 0 : now;
}

// A file system that is full (or a quota that is used up) may free room
// later; every other reason to fail an open is the file's own.
bool NoRoom(unsigned code) {
#ifdef EDQUOT
  if (code == EDQUOT) return true;
#endif
  return code == ENOSPC;
}

void BeginFailing(LogBacklog* backlog, unsigned code, LogAppendNews* news) {
  if (backlog->failing) return;  // told already
  backlog->failing = 1;
  backlog->dropped = 0;
  news->startedFailing = code ? static_cast<int>(code) : EIO;
}

void Keep(LogBacklog* backlog, const char* line, LogAppendNews* news) {
  if (!line) return;
  if (backlog->count == kBacklogLines) {
    backlog->head = (backlog->head + 1) % kBacklogLines;
    backlog->count--;
    if (backlog->dropped++ == 0) news->firstDrop = 1;
  }
  char* slot = backlog->lines[(backlog->head + backlog->count) % kBacklogLines];
  std::snprintf(slot, kBacklogLineMax, "%s", line);
  backlog->count++;
}

// The news of an append to the program log, as texts for standard error:
// composed under the lock, told after it, so a slow reader of standard error
// never holds up the other threads' lines.
struct ProgramLogNews {
  char text[3][400];  // a path of 259 characters and the words around it
  int count;
};

void ComposeNews(const LogAppendNews& news, const char* path, ProgramLogNews* out) {
  out->count = 0;
  if (news.startedFailing) {
    std::snprintf(out->text[out->count++], sizeof out->text[0],
                  "Error writing %s, errno = %u; its lines wait until it can be written", path,
                  static_cast<unsigned>(news.startedFailing));
  }
  if (news.firstDrop) {
    std::snprintf(out->text[out->count++], sizeof out->text[0],
                  "%s: more than %d lines wait, the oldest are dropped", path, kBacklogLines);
  }
  if (news.recovered && news.droppedInAll > 0) {
    std::snprintf(out->text[out->count++], sizeof out->text[0],
                  "%s written again; %d lines were lost", path, news.droppedInAll);
  } else if (news.recovered) {
    std::snprintf(out->text[out->count++], sizeof out->text[0], "%s written again", path);
  }
}

}  // namespace

void LogBacklogReset(LogBacklog* backlog) { std::memset(backlog, 0, sizeof *backlog); }

LogAppendResult LogAppendLine(LogBacklog* backlog, const char* path, const char* line,
                              LogAppendNews* news) {
  std::memset(news, 0, sizeof *news);
  if (!line && backlog->count == 0) return LOG_APPEND_WRITTEN;

  PlatFile* file = PlatFileOpen(path, PLAT_OPEN_APPEND);
  if (!file) {
    unsigned code = PlatLastError();
    if (!NoRoom(code)) return line ? LOG_APPEND_LOST : LOG_APPEND_KEPT;
    BeginFailing(backlog, code, news);
    Keep(backlog, line, news);
    return LOG_APPEND_KEPT;
  }
  // Oldest first, each whole or not at all; the first refusal keeps the rest.
  while (backlog->count > 0) {
    const char* kept = backlog->lines[backlog->head];
    size_t length = std::strlen(kept);
    if (!PlatFileAppendWhole(file, kept, length)) break;
    news->appended += static_cast<long long>(length);
    backlog->head = (backlog->head + 1) % kBacklogLines;
    backlog->count--;
  }
  bool lineWritten = false;
  if (backlog->count == 0 && line) {
    size_t length = std::strlen(line);
    lineWritten = PlatFileAppendWhole(file, line, length);
    if (lineWritten) news->appended += static_cast<long long>(length);
  }
  if (backlog->count > 0 || (line && !lineWritten)) {
    unsigned code = PlatLastError();
    PlatFileClose(file);
    BeginFailing(backlog, code, news);
    Keep(backlog, line, news);
    return LOG_APPEND_KEPT;
  }
  PlatFileClose(file);
  if (backlog->failing) {
    backlog->failing = 0;
    news->recovered = 1;
    news->droppedInAll = backlog->dropped;
    backlog->dropped = 0;
  }
  return LOG_APPEND_WRITTEN;
}

namespace {
std::atomic<const char*> gStandardErrorPrefix{""};
}

void SetStandardErrorPrefix(const char* prefix) { gStandardErrorPrefix.store(prefix); }

void TellStandardError(const char* text) {
  std::fprintf(stderr, "%sVexor: %s\n", gStandardErrorPrefix.load(), text);
  std::fflush(stderr);
}

namespace {
thread_local LogHold* tHold = nullptr;
}

void LogHoldBegin(LogHold* hold) {
  hold->first[0] = '\0';
  hold->count = 0;
  tHold = hold;
}

void LogHoldEnd() { tHold = nullptr; }

void LogSetFolder(const char* dataFolder) {
  std::lock_guard<std::mutex> hold(gLogFileMutex);
  size_t length = std::strlen(dataFolder);
  gLogFolderTooLong = length + std::strlen(kProgramLogFileName) >= sizeof gLogFolder;
  std::snprintf(gLogFolder, sizeof gLogFolder, "%s", gLogFolderTooLong ? "" : dataFolder);
}

bool LogFolderSet() {
  std::lock_guard<std::mutex> hold(gLogFileMutex);
  return gLogFolder[0] != '\0';
}

namespace {

// One line stamped and laid out, for the list (level 2 only) and the file.
struct StampedLine {
  int level;
  char listLine[16 + kLogMessageMax];
  // 255 characters of line, CR LF and the NUL.
  char fileLine[kBacklogLineMax];
};

// Whether a LogDeferral lives on this thread, and the lines it holds back.
thread_local bool tDeferring = false;
thread_local std::vector<StampedLine> tDeferred;

void WriteLine(const StampedLine& stamped) {
  if (stamped.level == kLogShown) ListAddLine(stamped.listLine);
  const char* line = stamped.fileLine;
  ProgramLogNews told;
  {
    std::lock_guard<std::mutex> hold(gLogFileMutex);
    // A folder whose path leaves no room for the file name logs nothing,
    // rather than to a cut name.
    if (gLogFolderTooLong) return;
    char path[sizeof gLogFolder + sizeof kProgramLogFileName];
    std::snprintf(path, sizeof path, "%s%s", gLogFolder, kProgramLogFileName);
    LogAppendNews news;
    LogAppendLine(&gProgramBacklog, path, line, &news);
    if (news.appended > 0) RotateWhenFull(path, news.appended);
    ComposeNews(news, path, &told);
  }
  for (int i = 0; i < told.count; i++) TellStandardError(told.text[i]);
}

}  // namespace

void LogMessage(const char* text, int level) {
  if (level != kLogShown && tHold) {
    if (tHold->count++ == 0) std::snprintf(tHold->first, sizeof tHold->first, "%s", text);
    return;
  }
  char timeText[9];
  char dateText[9];
  PlatLocalDateTime(dateText, timeText);

  StampedLine stamped;
  stamped.level = level;
  if (level == kLogShown) {
    std::snprintf(stamped.listLine, sizeof stamped.listLine, "[%s] %.*s", timeText,
                  kLogMessageMax, text);
  }
  int n = std::snprintf(stamped.fileLine, sizeof stamped.fileLine, "[%s %s] %.*s\r\n", dateText,
                        timeText, kLogMessageMax, text);
  if (n < 0) return;
  if (tDeferring) {
    tDeferred.push_back(stamped);
    return;
  }
  WriteLine(stamped);
}

LogDeferral::LogDeferral() : owner_(!tDeferring) { tDeferring = true; }

LogDeferral::~LogDeferral() {
  if (!owner_) return;  // an inner one: the outer one writes
  LogDeferredFlush();
  tDeferring = false;
}

void LogDeferredFlush() {
  if (tDeferred.empty()) return;
  // Taken out first, and written as they would have been: should writing a
  // line log in turn, that line follows it at once, as it would have.
  std::vector<StampedLine> lines;
  lines.swap(tDeferred);
  const bool deferring = tDeferring;
  tDeferring = false;
  for (const StampedLine& line : lines) WriteLine(line);
  tDeferring = deferring;
}

void LogPrintf(int level, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  LogMessage(text, level);
}

void RotateLogFile(int limitThousands, const char* path) {
  long long size = PlatFileSize(path);
  if (size < 0) return;
  if (size < static_cast<long long>(limitThousands) * 1000) return;

  char backup[272];
  int n = std::snprintf(backup, sizeof backup, "%s%s", path, kBackupSuffix);
  if (n < 0 || static_cast<size_t>(n) >= sizeof backup) return;

  PlatFileDelete(backup);
  // A backup that could not be deleted stays, and so does the log: the move
  // never replaces an existing backup.
  if (PlatPathExists(backup)) return;
  PlatFileRename(path, backup);
}
