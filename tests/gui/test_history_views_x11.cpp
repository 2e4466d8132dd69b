// Both history views on a real X11 desktop (an Xvfb of the test's own with
// icewm): the window's View menu opened and chosen with the X server's own
// pointer, the table scrolled with its wheel and right-clicked, and what
// each view shows checked against a generated history of 5,000 calls.
//
// With VEXOR_SCREENSHOTS=FOLDER the two windows, frames included, are also
// saved there as history.png and statistics.png (the pictures in docs/).
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QHorizontalBarSeries>
#include <QMenuBar>
#include <QScreen>
#include <QTableView>
#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <map>

#include "gui_support.h"
#include "history/history.h"
#include "history_model.h"
#include "history_window.h"
#include "platform/clock.h"
#include "statistics_window.h"
#include "support/history_fixture.h"
#include "support/x11_desktop.h"

namespace {

// 15 December 2026 17:30:00, the test's time zone being UTC.
constexpr long long kNow = 1797355800;
constexpr int kCalls = 5000;

X11Desktop* gDesktop = nullptr;

// A left click, by the X server's pointer, in the middle of an item of a
// menu bar or a menu that is on the screen.
void ClickAction(QWidget* bar, QAction* action) {
  QRect rect;
  if (auto* menuBar = qobject_cast<QMenuBar*>(bar)) rect = menuBar->actionGeometry(action);
  if (auto* menu = qobject_cast<QMenu*>(bar)) rect = menu->actionGeometry(action);
  QPoint at = bar->mapToGlobal(rect.center());
  gDesktop->Click(at.x(), at.y(), 1);
}

QAction* ActionOf(QWidget* bar, const QString& text) {
  for (QAction* action : bar->actions())
    if (action->text() == text) return action;
  return nullptr;
}

// View > item, as a person chooses it: a click on View, one on the item.
bool ChooseFromViewMenu(MainWindow& window, const QString& item) {
  QMenuBar* bar = window.Menu();
  QAction* view = ActionOf(bar, "&View");
  if (!view) return false;
  ClickAction(bar, view);
  if (!QTest::qWaitFor([view] { return view->menu()->isVisible(); }, 10000)) return false;
  QAction* choice = ActionOf(view->menu(), item);
  if (!choice) return false;
  QTest::qWait(100);  // the popup placed where the pointer finds it
  ClickAction(view->menu(), choice);
  return QTest::qWaitFor([view] { return !view->menu()->isVisible(); }, 10000);
}

// The view of the window once it is on the screen; nullptr when none came
// within 10 s.
template <class View>
View* WaitForView(MainWindow& window) {
  View* view = nullptr;
  bool shown = QTest::qWaitFor(
      [&] {
        auto found = window.findChildren<View*>();
        view = found.isEmpty() ? nullptr : found.first();
        return view && view->isVisible();
      },
      10000);
  return shown && QTest::qWaitForWindowExposed(view) ? view : nullptr;
}

// The window as the screen shows it, frame and title included.
void SaveShot(QWidget* window, const char* name) {
  const char* folder = std::getenv("VEXOR_SCREENSHOTS");
  if (!folder || !*folder) return;
  QRect frame = window->frameGeometry();
  QPixmap shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  QVERIFY(shot.save(QString::fromLocal8Bit(folder) + "/" + name, "PNG"));
}

}  // namespace

class HistoryViewsX11Test : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    world_ = std::make_unique<GuiWorld>();
    world_->Open(true);
    PlatClockPin(kNow);
    // Four hundred days: the year's span has calls on every one of its days.
    rows_ = GeneratedHistory(kCalls, 400, kNow, 0);
    const std::string folder = world_->session.app.dataFolder;
    QCOMPARE(QString::fromStdString(WriteHistory(folder + kHistoryFileName, rows_)), QString());
  }
  void cleanup() {
    PlatClockUnpin();
    world_->Close();
    world_.reset();
  }

  void bothViewsFromTheViewMenu() {
    MainWindow window(world_->session);
    QVERIFY(window.Initialize());
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();

    // View > Call History: the newest calls, a page of them.
    QVERIFY(ChooseFromViewMenu(window, "Call &History"));
    CallHistoryWindow* history = WaitForView<CallHistoryWindow>(window);
    QVERIFY(history);
    // The desktop has it as a window of its own, titled.
    QVERIFY(!gDesktop->XDo({"search", "--onlyvisible", "--name", "^Call History$"}).empty());
    HistoryTableModel* model = history->Model();
    QCOMPARE(model->rowCount(), kHistoryPageRows);
    const HistoryRow& newest = rows_.back();
    QCOMPARE(model->index(0, HISTORY_COLUMN_DATE).data().toString(), QString("2026-12-15"));
    QCOMPARE(model->index(0, HISTORY_COLUMN_TIME).data().toString(), QString("17:30:00"));
    QCOMPARE(model->index(0, HISTORY_COLUMN_NUMBER).data().toString(), QString::fromStdString(newest.number));
    QCOMPARE(model->index(0, HISTORY_COLUMN_OUTCOME).data().toString(),
             QString(HistoryOutcomeName(newest.outcome)));
    QCOMPARE(model->index(0, HISTORY_COLUMN_REASON).data().toString(), QString::fromStdString(newest.reason));
    SaveShot(history, "history.png");

    // The wheel down to the end of the page brings the next one.
    QTableView* table = history->Table();
    QPoint middle = table->viewport()->mapToGlobal(table->viewport()->rect().center());
    gDesktop->XDo({"mousemove", std::to_string(middle.x()), std::to_string(middle.y()), "click", "--repeat",
                   "120", "--delay", "5", "5"});
    QVERIFY(QTest::qWaitFor([model] { return model->rowCount() > kHistoryPageRows; }, 10000));
    QVERIFY(model->rowCount() < kCalls);

    // A right click on a row opens the list menu's items there.
    QStringList items;
    WhenModalOrPopup([&items](QWidget* up) {
      items = MenuTexts(qobject_cast<QMenu*>(up));
      gDesktop->Key("Escape");
    });
    gDesktop->Click(middle.x(), middle.y(), 3);
    QVERIFY(QTest::qWaitFor([&items] { return !items.isEmpty(); }, 10000));
    QCOMPARE(items, (QStringList{"&Block Number", "Block &Name", "&Add Friend", "&Copy Number"}));

    // View > Statistics: the last 30 days' figures of the history.
    window.activateWindow();
    QVERIFY(ChooseFromViewMenu(window, "S&tatistics"));
    StatisticsWindow* stats = WaitForView<StatisticsWindow>(window);
    QVERIFY(stats);
    int total = 0, blocked = 0;
    std::map<std::string, int> byNumber;
    for (const HistoryRow& row : rows_) {
      if (row.utc < kNow - 30 * 86400) continue;
      total++;
      if (row.outcome != HISTORY_BLOCKED) continue;
      blocked++;
      byNumber[row.number]++;
    }
    auto most = std::max_element(byNumber.begin(), byNumber.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    QCOMPARE(stats->Stats().total, total);
    QBarSet* blockedDays = nullptr;
    for (QAbstractSeries* series : stats->DaysChart()->chart()->series()) {
      for (QBarSet* set : static_cast<QAbstractBarSeries*>(series)->barSets())
        if (set->label() == "blocked") blockedDays = set;
    }
    QVERIFY(blockedDays);
    QCOMPARE(blockedDays->count(), 31);
    QCOMPARE(static_cast<int>(blockedDays->sum()), blocked);
    auto* callers = static_cast<QAbstractBarSeries*>(stats->CallersChart()->chart()->series().value(0));
    QVERIFY(callers);
    QBarSet* top = callers->barSets().value(0);
    QCOMPARE(static_cast<int>(top->at(top->count() - 1)), most->second);
    auto* axis = qobject_cast<QBarCategoryAxis*>(stats->CallersChart()->chart()->axes(Qt::Vertical).value(0));
    QVERIFY(axis);
    QVERIFY(axis->categories().last().startsWith(QString::fromStdString(most->first)));
    SaveShot(stats, "statistics.png");
  }

 private:
  std::unique_ptr<GuiWorld> world_;
  std::vector<HistoryRow> rows_;
};

int main(int argc, char** argv) {
  setenv("TZ", "UTC", 1);
  tzset();
  TempDir desktopFolder;
  X11Desktop desktop(desktopFolder.path());
  if (!desktop.ServerUp()) {
    std::fprintf(stderr, "skipped: %s\n", desktop.Why().c_str());
    return 77;
  }
  if (!desktop.WaitForTray()) {
    std::fprintf(stderr, "no window manager on %s\n", desktop.Display().c_str());
    return 1;
  }
  gDesktop = &desktop;
  setenv("DISPLAY", desktop.Display().c_str(), 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // No session bus: nothing of the machine the tests run on is asked.
  std::string noBus = "unix:path=" + desktopFolder.path() + "/no-bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", noBus.c_str(), 1);
  QApplication app(argc, argv);
  HistoryViewsX11Test test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_history_views_x11.moc"
