// The Qt side of the core's user-interface port: message boxes, beeps, the
// main window's list, the clipboard and the add dialog (the tray tip follows
// the call events: ui/main_window.h).
//
// Boxes are QMessageBox with the title, text and icon the core gives, owned
// by the window that asked for them (BoxOwnerScope, ui/box_owner.h; none
// outside every scope), as the add dialog is; the text
// is plain text, as it is, whatever markup a caller's name holds, its bytes
// shown as ShownText shows them (ui/shown_text.h). With
// VEXOR_BOXES=print in the environment nothing is shown: each box becomes one
// line "box: ICON TITLE: TEXT" on standard error (a line break in the text
// written as \n) answered at once with OK, and each beep "beep: ICON".
//
// Threads: ListAddLine may be called from any thread and never waits for the
// UI thread: off the UI thread it puts a copy of the text on a pending list
// (guarded by pendingMutex_, held only for the push or the take) and wakes a
// relay object living on the UI thread, which appends the lines in the order
// they were handed over. Everything else, and SetMainWindow, runs on the UI
// thread; the list target (the main window) is touched there only.
#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <mutex>
#include <string>

#include "base/front_end.h"

class MainWindow;
class QWidget;

class QtFrontEnd : public FrontEnd {
 public:
  // Make on the UI thread, after the QApplication. printBoxes: answer boxes
  // on standard error instead of showing them.
  explicit QtFrontEnd(bool printBoxes);
  ~QtFrontEnd() override;

  // True when VEXOR_BOXES=print is set.
  static bool PrintBoxesRequested();

  void MessageBox(const char* title, const char* text, BoxIcon icon) override;
  void Beep(BoxIcon icon) override;
  void ListAddLine(const char* text) override;
  int ClipboardSetText(const char* text) override;
  int ManualDialog(const Session& session, ManualVariant variant, CallRecord* record) override;

  // The window whose list ListAddLine fills; nullptr: none (lines are
  // dropped). UI thread.
  void SetMainWindow(MainWindow* window);

 private:
  // Lives on the UI thread; any event posted to it drains the pending lines.
  class Relay : public QObject {
   public:
    explicit Relay(QtFrontEnd* port) : port_(port) {}

   protected:
    void customEvent(QEvent*) override { port_->DrainPending(); }

   private:
    QtFrontEnd* port_;
  };

  void Append(const QByteArray& line);  // UI thread
  void DrainPending();                  // UI thread

  bool printBoxes_;
  Relay relay_;
  std::mutex pendingMutex_;
  std::deque<std::string> pending_;  // guarded by pendingMutex_
  QPointer<MainWindow> window_;
};

// The text of a box as VEXOR_BOXES=print writes it: "box: ICON TITLE: TEXT".
QByteArray PrintedBoxLine(const char* title, const char* text, BoxIcon icon);
