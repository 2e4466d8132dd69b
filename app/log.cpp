#include "app/log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/app_context.h"
#include "app/ui_port.h"
#include "platform/clock.h"
#include "platform/file.h"

namespace {

// Serialises the open-append-close of every line of the process.
std::mutex gLogFileMutex;

}  // namespace

void LogMessage(const char* text, int level) {
  char timeText[9];
  char dateText[9];
  PlatLocalDateTime(dateText, timeText);

  if (level == 2) {
    char listLine[16 + kLogMessageMax];
    std::snprintf(listLine, sizeof listLine, "[%s] %.*s", timeText, kLogMessageMax, text);
    ListAddLine(listLine);
  }

  char path[260];
  int n = std::snprintf(path, sizeof path, "%svexor_log.txt", gApp.dataFolder);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;

  // 255 characters of line, CR LF and the NUL.
  char line[258];
  n = std::snprintf(line, sizeof line, "[%s %s] %.*s\r\n", dateText, timeText, kLogMessageMax,
                    text);
  if (n < 0) return;

  std::lock_guard<std::mutex> hold(gLogFileMutex);
  PlatFile* file = PlatFileOpen(path, PLAT_OPEN_APPEND);
  if (!file) return;
  PlatFileWrite(file, line, std::strlen(line));
  PlatFileClose(file);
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
  int n = std::snprintf(backup, sizeof backup, "%s.backup", path);
  if (n < 0 || static_cast<size_t>(n) >= sizeof backup) return;

  PlatFileDelete(backup);
  // A backup that could not be deleted stays, and so does the log: the move
  // never replaces an existing backup.
  if (PlatPathExists(backup)) return;
  PlatFileRename(path, backup);
}
