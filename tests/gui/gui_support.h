// Shared pieces of the main-window GUI tests: a Qt user-interface port that
// records boxes, beeps, the clipboard and the add dialog while the list
// still goes to the real window, and a fixture state that gives every test a
// data folder of its own with the lists opened as start-up opens them.
#pragma once

#include <QApplication>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "base/session.h"
#include "base/log.h"
#include "box_owner.h"
#include "lists/list_files.h"
#include "lists/memfile.h"
#include "main_window.h"
#include "modem/line_queue.h"
#include "qt_front_end.h"
#include "screening/call_tick.h"
#include "support/recording_front_end.h"
#include "support/temp_dir.h"
#include "support/test_session.h"
#include "tray.h"

struct ManualCall {
  ManualVariant variant;
  CallRecord record;
  QWidget* owner;  // the window the dialog would stand over
};

// A box with the window the Qt front end would have placed it over.
struct PlacedBox {
  QWidget* owner;
  std::string title;
  std::string text;
  BoxIcon icon;
};

class TestPort : public QtFrontEnd {
 public:
  TestPort() : QtFrontEnd(true) {}
  void MessageBox(const char* title, const char* text, BoxIcon icon) override {
    boxes.push_back({BoxOwnerScope::Current(), title, text, icon});
  }
  void Beep(BoxIcon icon) override { beeps.push_back(icon); }
  int ClipboardSetText(const char* text) override {
    clipboard.push_back(text);
    return 1;
  }
  int ManualDialog(const Session&, ManualVariant variant, CallRecord* record) override {
    manual.push_back({variant, *record, BoxOwnerScope::Current()});
    return manualAnswer ? manualAnswer(variant, record) : 0;
  }
  std::vector<PlacedBox> boxes;
  std::vector<BoxIcon> beeps;
  std::vector<std::string> clipboard;
  std::vector<ManualCall> manual;
  std::function<int(ManualVariant, CallRecord*)> manualAnswer;
};

// One test's world: a data folder, the queue, the lists, the port.
struct GuiWorld {
  // The world's own session: the window and the core work on it.
  Session session{};
  TempDir dir;
  TestPort port;

  // Files written before Open() appear in the data folder.
  void Write(const std::string& name, const std::string& bytes) {
    WriteFileBytes(dir.File(name), bytes);
  }
  void Open(bool isOffline = true) {
    ResetSession(session);
    CallTickReset(session);
    session.offline = isOffline ? 1 : 0;
    UseDataFolder(session, dir.path());
    session.windowPlace.windowX = 40;
    session.windowPlace.windowY = 30;
    std::snprintf(session.app.answerCmd, sizeof session.app.answerCmd, "%s", "ATH1");
    std::snprintf(session.app.hangupCmd, sizeof session.app.hangupCmd, "%s", "ATH0");
    SetFrontEnd(&port);
    QueueInit();
    OpenLists(session);
  }
  void Close() {
    CloseLists(session);
    QueTerm();
    TrayReset();
    SetFrontEnd(nullptr);
  }
  // The program log's texts without the "[MM/DD/YY HH:MM:SS] " prefix.
  std::vector<std::string> LogTexts() const {
    std::vector<std::string> texts;
    std::string bytes = ReadFileBytes(dir.File("vexor_log.txt"));
    size_t start = 0;
    while (start < bytes.size()) {
      size_t end = bytes.find("\r\n", start);
      if (end == std::string::npos) end = bytes.size();
      std::string line = bytes.substr(start, end - start);
      texts.push_back(line.size() > 20 ? line.substr(20) : line);
      start = end + 2;
    }
    return texts;
  }
  bool Logged(const std::string& text) const {
    for (const auto& t : LogTexts())
      if (t == text) return true;
    return false;
  }
};

// The window's list rows without their "[HH:MM:SS] " stamp (call-log rows,
// which carry none, as they are).
inline std::vector<std::string> Rows(MainWindow& window) {
  std::vector<std::string> rows;
  for (int i = 0; i < window.List()->count(); i++) {
    std::string text = window.List()->item(i)->text().toStdString();
    if (text.size() > 11 && text[0] == '[' && text[9] == ']') text = text.substr(11);
    rows.push_back(text);
  }
  return rows;
}

// Runs act once the next modal dialog or popup is up (or after 3 s without
// one), then closes whatever is still up, so a failing test never hangs.
inline void WhenModalOrPopup(std::function<void(QWidget*)> act) {
  auto started = std::make_shared<QElapsedTimer>();
  started->start();
  // Only the pending timer holds the poll alive, so nothing is left behind.
  auto poll = std::make_shared<std::function<void()>>();
  std::weak_ptr<std::function<void()>> weak = poll;
  *poll = [act, started, weak] {
    auto self = weak.lock();
    if (!self) return;
    QWidget* up = QApplication::activePopupWidget();
    if (!up) up = QApplication::activeModalWidget();
    if (!up && started->elapsed() < 3000) {
      QTimer::singleShot(20, [self] { (*self)(); });
      return;
    }
    QPointer<QWidget> guard(up);
    act(up);
    QTimer::singleShot(200, [guard] {
      if (guard && guard->isVisible()) guard->close();
    });
  };
  QTimer::singleShot(0, [poll] { (*poll)(); });
}

// A list's bytes as the program holds them.
inline std::string ListContent(MemFile* file) {
  if (!file) return "";
  return std::string(file->buffer, static_cast<size_t>(file->length));
}

// The texts of a menu's items, separators as "-".
inline QStringList MenuTexts(QMenu* menu) {
  QStringList texts;
  if (!menu) return texts;
  for (QAction* action : menu->actions()) texts << (action->isSeparator() ? "-" : action->text());
  return texts;
}

inline QAction* ActionWithText(QMenu* menu, const QString& text) {
  if (!menu) return nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == text) return action;
  return nullptr;
}
