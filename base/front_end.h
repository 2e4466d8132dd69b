// What the core asks of the user interface, behind one small interface.
//
// The Qt program installs its implementation at start-up; until then, and in
// core tests that install nothing, a silent default answers (boxes are
// "pressed OK" at once, the list view and the tray do not exist). Tests install
// a recorder (tests/support/recording_front_end.h) to assert which box, beep or line
// the core produced.
//
// Threads: ListAddLine may be called from any thread and must never make its
// caller wait for the UI thread. Everything else is called on the UI thread.
// SetFrontEnd is called on the main thread; the pointer is atomic, so it may
// change while other threads run, provided every front end ever installed
// outlives the threads that may still hold it.
#pragma once

#include <string>

#include "base/call_record.h"

struct Session;

enum BoxIcon {
  BOX_ICON_NONE,
  BOX_ICON_ERROR,
  BOX_ICON_WARNING,
  BOX_ICON_INFORMATION,
};

// The two variants of the dialog that adds a number.
enum ManualVariant {
  MANUAL_BLOCK_NUMBER,  // "Add a blocked number"
  MANUAL_FRIEND,        // "Add a friends number"
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // A modal box with an OK button. The core names no window: the front end
  // places it over whichever of its windows asked the core for the work
  // (none at start-up).
  virtual void MessageBox(const char* title, const char* text, BoxIcon icon);
  virtual void Beep(BoxIcon icon);
  // Appends one line to the main window's list; nothing while there is none.
  virtual void ListAddLine(const char* text);
  // Puts text on the clipboard. 1 on success, 0 when a step failed.
  virtual int ClipboardSetText(const char* text);
  // Runs the modal add dialog on record, over the window that asked, as a
  // box; its duplicate lookup is in session's lists. 1 for OK (record
  // updated), 0 for Cancel or a dialog that could not be shown.
  virtual int ManualDialog(const Session& session, ManualVariant variant, CallRecord* record);
};

// The installed interface (the silent default when none is).
FrontEnd& Front();
// Installs port (nullptr puts the default back). The caller keeps ownership.
void SetFrontEnd(FrontEnd* port);

// Shorthands used throughout the core.
void ListAddLine(const char* text);
void ShowBox(const char* text, BoxIcon icon);  // title "Vexor"

// A box as one line of text, for front ends that print boxes instead of
// showing them: "box: ICON TITLE: TEXT", ICON one of none, error, warning,
// information, and every line break in the text (CR LF, LF or a lone CR)
// written as \n. Any thread.
std::string PrintedBox(const char* title, const char* text, BoxIcon icon);
const char* BoxIconName(BoxIcon icon);
