/*
 * Shows the call history in its own window: a filter box and an outcome list above a table fed by
 * HistoryTableModel. Typing, Enter and the outcome list all end in ApplyFilter, which starts the
 * table again, while a repeating timer brings in newer calls. A right click stores the row's log
 * line before the menu opens, and the chosen action works on that stored line.
 */
#include "history_window.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableView>
#include <QVBoxLayout>

#include "history/history.h"
#include "history_model.h"
#include "history_view_open.h"
#include "list_actions.h"
#include "tray.h"

namespace {

struct OutcomeChoice {
  const char* text;
  int outcome;
};
// The combo box is filled in this order, so a choice's index there is its index here; -1 stands
// for no outcome filter.
constexpr OutcomeChoice kChoices[] = {{"All calls", -1},
                                      {"Blocked", HISTORY_BLOCKED},
                                      {"Allowed", HISTORY_ALLOWED},
                                      {"Friends", HISTORY_FRIEND}};
constexpr int kChoiceCount = static_cast<int>(sizeof kChoices / sizeof kChoices[0]);

constexpr int kTypingPauseMs = 250;

// Becomes null by itself when the window deletes itself on closing, so the next request makes a
// new one.
QPointer<CallHistoryWindow> gOpen;

}  // namespace

CallHistoryWindow::CallHistoryWindow(QWidget* owner, Session& session)
    : QWidget(owner, Qt::Window), session_(session) {
  setWindowTitle(QStringLiteral("Call History"));
  setAttribute(Qt::WA_DeleteOnClose);

  filter_ = new QLineEdit(this);
  filter_->setPlaceholderText(QStringLiteral("Number, name or reason"));
  filter_->setClearButtonEnabled(true);
  outcome_ = new QComboBox(this);
  for (const OutcomeChoice& choice : kChoices) outcome_->addItem(QString::fromLatin1(choice.text));

  model_ = new HistoryTableModel(this);
  table_ = new QTableView(this);
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // Rows of one height, known without asking the data: the view never
  // measures rows it does not show.
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 6);
  table_->horizontalHeader()->setStretchLastSection(true);
  const int widths[kHistoryColumns] = {90, 70, 130, 170, 70, 200};
  for (int c = 0; c < kHistoryColumns; c++) table_->setColumnWidth(c, widths[c]);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { RowRightClick(pos); });

  menu_ = NewListMenu(this);
  connect(menu_, &QMenu::triggered, this, &CallHistoryWindow::RowChosen);

  QHBoxLayout* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("&Filter:"), this));
  static_cast<QLabel*>(top->itemAt(0)->widget())->setBuddy(filter_);
  top->addWidget(filter_, 1);
  top->addWidget(outcome_);
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(table_, 1);
  resize(820, 520);

  typing_.setSingleShot(true);
  typing_.setInterval(kTypingPauseMs);
  connect(&typing_, &QTimer::timeout, this, &CallHistoryWindow::ApplyFilter);
  // Each change of the text restarts the single-shot timer: three keys 100 ms apart filter once,
  // 250 ms after the last.
  connect(filter_, &QLineEdit::textChanged, this, [this] { typing_.start(); });
  connect(filter_, &QLineEdit::returnPressed, this, &CallHistoryWindow::ApplyFilter);
  connect(outcome_, &QComboBox::currentIndexChanged, this, &CallHistoryWindow::ApplyFilter);

  newer_.setInterval(kHistoryNewerPollMs);
  connect(&newer_, &QTimer::timeout, this, [this] {
    if (isVisible()) model_->TakeNewer();
  });
  newer_.start();
}

// Open drops the model's filter, so ApplyFilter puts back what the controls still show when an
// open window is loaded again.
bool CallHistoryWindow::Load(const std::string& path) {
  bool opened = model_->Open(path);
  ApplyFilter();
  return opened;
}

int CallHistoryWindow::OutcomeOfChoice(int choice) {
  return choice >= 0 && choice < kChoiceCount ? kChoices[choice].outcome : -1;
}

void CallHistoryWindow::ApplyFilter() {
  // Enter or a new outcome may come while the typing timer runs; stopping it avoids a second,
  // identical query.
  typing_.stop();
  model_->SetFilter(filter_->text(), OutcomeOfChoice(outcome_->currentIndex()));
  // The first page at once, so the newest calls show without a scroll.
  if (model_->canFetchMore({})) model_->fetchMore({});
}

int CallHistoryWindow::RowRightClick(const QPoint& pos) {
  QModelIndex index = table_->indexAt(pos);
  if (!index.isValid()) return -1;
  int row = index.row();
  table_->selectRow(row);
  // Taken before exec, whose event loop lets the newer-calls timer run: rows put on top would
  // shift this row's number, but not the stored line.
  menuLine_ = model_->data(index, kHistoryLineRole).toByteArray();
  menu_->exec(table_->viewport()->mapToGlobal(pos));
  return row;
}

void CallHistoryWindow::RowChosen(QAction* action) {
  if (!action || menuLine_.isEmpty()) return;
  // The line is copied and cleared first, so each right click serves one action at most, even if
  // the action runs an event loop of its own.
  QByteArray line = menuLine_;
  menuLine_.clear();
  RunListAction(session_, action->data().toInt(), line, this);
}

CallHistoryWindow* ShowCallHistory(QWidget* owner, Session& session) {
  return ShowHistoryView(&gOpen, owner, session,
                         [&] { return new CallHistoryWindow(owner, session); });
}
