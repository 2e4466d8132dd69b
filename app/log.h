// The program log: "vexor_log.txt" in the data folder, one time-stamped line
// per message, and for level 2 an echo in the main window's list.
//
// LogMessage may be called from any thread (level 2 only on the UI thread).
// The file is opened, appended and closed for every message; the appends of
// the process are serialised, so lines of two threads never mix. Every line
// on disk ends with CR LF.
//
// RotateLogFile runs once at start-up, before the first line of the run.
#pragma once

// Longest message text that fits a 255-character file line behind the
// 20-character "[MM/DD/YY HH:MM:SS] " prefix; longer texts are cut.
constexpr int kLogMessageMax = 235;

// level 1: the file only; level 2: the list view too ("[HH:MM:SS] text"),
// before and regardless of the file write. Any other level behaves as 1.
void LogMessage(const char* text, int level);

// printf-style LogMessage. The format is always a literal of the program;
// outside text only ever fills a %s.
void LogPrintf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Moves the file at path to path + ".backup" (deleting an older backup first)
// when it holds limitThousands x 1000 bytes or more. Silent in every case.
void RotateLogFile(int limitThousands, const char* path);
