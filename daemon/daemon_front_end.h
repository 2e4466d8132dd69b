// vexord's side of the core's user-interface port (base/front_end.h), for a
// program without a display. What the window's list would show goes to
// standard output, one line each, while the run's "window" is up (between
// SetShowing(true) and SetShowing(false), as the window's list exists); bytes
// that are not UTF-8 are written as the list shows them, each byte the
// Latin-1 character it is, and control bytes escaped ("\x1b"), so a caller's
// name cannot drive the terminal or the journal. A box is a line in the
// program log at level 1 plus "box: ICON TITLE: TEXT" on standard error,
// answered as OK at once. A beep and the clipboard go nowhere;
// the add dialog is never shown (Cancel).
//
// A stream that is the journal (platform/journal_stream.h) gets each line
// with its priority in front and without a second time: "<6>" for the
// list's lines, whose "[HH:MM:SS] " stamp is left out; on standard error
// "<3>" for an error box, a box without an icon (what a refused start shows)
// and every line of TellStandardError, "<4>" for a warning, "<6>" for
// information. Anywhere else the lines stay as they are.
//
// Threads: ListAddLine may be called from any thread; its lines are written
// whole under a lock of their own, held for the write alone. Everything else
// on the main thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "base/front_end.h"

class DaemonFrontEnd : public FrontEnd {
 public:
  // Looks at where standard output and error go.
  DaemonFrontEnd();
  void MessageBox(const char* title, const char* text, BoxIcon icon) override;
  void Beep(BoxIcon) override {}
  void ListAddLine(const char* text) override;
  int ClipboardSetText(const char*) override { return 0; }
  int ManualDialog(const Session&, ManualVariant, CallRecord*) override { return 0; }

  void SetShowing(bool on) { showing_.store(on); }

 private:
  std::atomic<bool> showing_{false};
  bool journalOut_ = false;
  bool journalErr_ = false;
  std::mutex outMutex_;
};

// A list line as the journal gets it: "<6>" and the line without its
// "[HH:MM:SS] " stamp, when it has one.
std::string JournalListLine(const std::string& line);

// text as the list shows it, in UTF-8: itself when it is valid UTF-8, else
// each byte as its Latin-1 character.
std::string ShownUtf8(const char* text);
