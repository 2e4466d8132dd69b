// View > Call History: the call history's table (ui/history_model.h) with a
// filter box and an outcome choice above it, newest call first. A right
// click on a row opens the list menu's items (Copy Number, Block Number,
// Block Name, Add Friend), which act on that call as they do on the main
// list's row (ui/list_actions.h).
//
// While it is open, the calls written since come in on top within
// kHistoryNewerPollMs: the writer thread writes each call a moment after it
// ended, so the file is asked rather than the call events.
//
// Not modal, one at a time: ShowCallHistory opens it, or brings the open one
// to the front read again from the newest call. It belongs to its owner (the
// main window) and goes with it. UI thread only.
#pragma once

#include <QByteArray>
#include <QTimer>
#include <QWidget>

#include <string>

class HistoryTableModel;
class QAction;
class QComboBox;
class QLineEdit;
class QMenu;
class QTableView;

struct Session;

constexpr int kHistoryNewerPollMs = 2000;

class CallHistoryWindow : public QWidget {
  Q_OBJECT

 public:
  // Its menu's items act on session's lists.
  CallHistoryWindow(QWidget* owner, Session& session);

  // Reads the history at path from its newest call with the filter shown;
  // false when there is none to read (the table is then empty).
  bool Load(const std::string& path);

  // The choices of the outcome box, in order: all calls, then one outcome.
  static int OutcomeOfChoice(int choice);

  // A right click at pos (the table's viewport pixels): the row hit, or -1
  // (no menu then). With a hit the list menu opens at it.
  int RowRightClick(const QPoint& pos);

  HistoryTableModel* Model() const { return model_; }
  QTableView* Table() const { return table_; }
  QLineEdit* FilterBox() const { return filter_; }
  QComboBox* OutcomeBox() const { return outcome_; }
  QMenu* RowMenu() const { return menu_; }

 private:
  void ApplyFilter();
  void RowChosen(QAction* action);

  HistoryTableModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QComboBox* outcome_ = nullptr;
  QMenu* menu_ = nullptr;
  // The call the menu was opened on, as its call-log line: the one acted
  // on, whatever the table holds by the time an item is chosen.
  QByteArray menuLine_;
  // Typing waits for a pause before the history is asked again.
  QTimer typing_;
  QTimer newer_;
  Session& session_;
};

// Opens View > Call History over the history in session's data folder, or
// brings the open one up; the window, or nullptr after the box that says
// there is no history.
CallHistoryWindow* ShowCallHistory(QWidget* owner, Session& session);
