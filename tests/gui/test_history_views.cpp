// View > Call History and View > Statistics on histories written through the
// store: the table's columns and filters, its rows read as the view scrolls,
// the list menu on its rows, the statistics' charts and their PNG, and both
// views opened from the window's commands.
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedBarSeries>
#include <QTableView>
#include <QtTest>

#include <cstdlib>
#include <ctime>
#include <set>

#include "gui_support.h"
#include "history/history.h"
#include "history_model.h"
#include "history_window.h"
#include "platform/clock.h"
#include "statistics_window.h"
#include "support/history_fixture.h"

namespace {

// 21 March 2024 14:05:00, the tests' time zone being UTC.
constexpr long long kNow = 1711029900;
// The history's times are in seconds, so whole days can be taken straight from kNow.
constexpr long long kDay = 86400;

// Seven calls, oldest first: one of them 50 days back, the rest within
// the last three days.
std::vector<HistoryRow> SevenCalls() {
  // Ids follow the order of writing from 1, so CARPET is call 1, MOM is 4 and the private caller
  // is 7. Tests that compare ids or list names newest first depend on this order.
  return {
      HistoryTestRow(kNow - 50 * kDay, 0, "6135550199", "CARPET", HISTORY_BLOCKED, "Blocked Number: CARPET"),
      HistoryTestRow(kNow - 2 * kDay, 0, "8005550100", "TOLL", HISTORY_BLOCKED, "Toll free"),
      HistoryTestRow(kNow - 2 * kDay + 60, 0, "6135550199", "CARPET CLEANERS", HISTORY_BLOCKED,
                     "Blocked Number: CARPET CLEANERS"),
      HistoryTestRow(kNow - kDay, 0, "4165550100", "MOM", HISTORY_FRIEND, "Friend: MOM"),
      HistoryTestRow(kNow - 600, 0, "9055550111", "CAF\xC9 ROMA", HISTORY_ALLOWED, ""),
      HistoryTestRow(kNow - 300, 0, "6135550199", "CARPET CLEANERS", HISTORY_BLOCKED,
                     "Blocked Number: CARPET CLEANERS"),
      HistoryTestRow(kNow - 60, 0, "P", "", HISTORY_BLOCKED, "Blocked Private Caller"),
  };
}

// Reads the displayed text of the rows loaded so far, which may be fewer than the history holds.
QStringList Column(HistoryTableModel* model, int column) {
  QStringList texts;
  for (int row = 0; row < model->rowCount(); row++) texts << model->index(row, column).data().toString();
  return texts;
}

// Picks the category axis among those of the orientation. Without one the list is empty, so a
// check of its size or content fails.
QStringList Categories(QChartView* view, Qt::Orientation orientation) {
  for (QAbstractAxis* axis : view->chart()->axes(orientation)) {
    if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis)) return categories->categories();
  }
  return {};
}

// Looks through every bar series of the chart and returns the first set with the label. The chart
// keeps ownership; a missing label gives nullptr, which callers check before reading values.
QBarSet* SetNamed(QChartView* view, const QString& label) {
  for (QAbstractSeries* series : view->chart()->series()) {
    if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
      for (QBarSet* set : bars->barSets())
        if (set->label() == label) return set;
    }
  }
  return nullptr;
}

// Scrolls the table to its end as a person drags the bar down, until the
// view asks for no more or rounds have passed.
void ScrollToEnd(QTableView* table, int rounds) {
  for (int i = 0; i < rounds; i++) {
    QScrollBar* bar = table->verticalScrollBar();
    // The maximum is read again each round, because rows added by the last round have made the
    // table longer.
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
  }
}

}  // namespace

// Each test gets a fresh GuiWorld with a history file of its own, so ids start from 1 in every
// test. The windows are locals of the test functions and are gone before cleanup() closes the
// session they refer to.
class HistoryViewsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    world_ = std::make_unique<GuiWorld>();
    world_->Open(true);
    // The charts' spans count back from today, so a pinned clock keeps the expected dates the same
    // on whatever day the tests run.
    PlatClockPin(kNow);
  }
  void cleanup() {
    PlatClockUnpin();
    world_->Close();
    world_.reset();
  }

  void tableColumnsShowEachCallNewestFirst() {
    // WriteHistory returns an error text, empty on success; comparing it as a QString prints the
    // reason when writing fails.
    QCOMPARE(QString::fromStdString(WriteHistory(Path(), SevenCalls())), QString());
    CallHistoryWindow window(nullptr, world_->session);
    QVERIFY(window.Load(Path()));
    HistoryTableModel* model = window.Model();
    QCOMPARE(model->rowCount(), 7);
    QStringList headers;
    for (int c = 0; c < kHistoryColumns; c++) headers << model->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(headers, (QStringList{"Date", "Time", "Number", "Name", "Outcome", "Reason"}));
    QCOMPARE(Column(model, HISTORY_COLUMN_NAME),
             (QStringList{"", "CARPET CLEANERS", "CAF\u00C9 ROMA", "MOM", "CARPET CLEANERS", "TOLL", "CARPET"}));
    // Fifty days before 21 March is 31 January, as 2024 is a leap year: day 81 less 50 is day 31.
    QCOMPARE(Column(model, HISTORY_COLUMN_DATE),
             (QStringList{"2024-03-21", "2024-03-21", "2024-03-21", "2024-03-20", "2024-03-19", "2024-03-19",
                          "2024-01-31"}));
    // The first three are 60, 300 and 600 seconds before 14:05:00. The 14:06:00 is the call
    // written at two days back plus 60 seconds.
    QCOMPARE(Column(model, HISTORY_COLUMN_TIME),
             (QStringList{"14:04:00", "14:00:00", "13:55:00", "14:05:00", "14:06:00", "14:05:00", "14:05:00"}));
    QCOMPARE(Column(model, HISTORY_COLUMN_NUMBER),
             (QStringList{"P", "6135550199", "9055550111", "4165550100", "6135550199", "8005550100",
                          "6135550199"}));
    QCOMPARE(Column(model, HISTORY_COLUMN_OUTCOME),
             (QStringList{"blocked", "blocked", "allowed", "friend", "blocked", "blocked", "blocked"}));
    QCOMPARE(Column(model, HISTORY_COLUMN_REASON),
             (QStringList{"Blocked Private Caller", "Blocked Number: CARPET CLEANERS", "", "Friend: MOM",
                          "Blocked Number: CARPET CLEANERS", "Toll free", "Blocked Number: CARPET"}));
    // What the list actions get: the call as the call log's line, with the
    // year of the call, and the name's bytes as the modem sent them.
    QCOMPARE(model->index(1, 0).data(kHistoryLineRole).toByteArray(),
             QByteArray("6135550199                03/21/24  14:00  CARPET CLEANERS"));
    // The line keeps the single byte C9, where the name column shows the decoded letter.
    QCOMPARE(model->index(2, 0).data(kHistoryLineRole).toByteArray(),
             QByteArray("9055550111                03/21/24  13:55  CAF\xC9 ROMA"));
    QCOMPARE(model->index(6, 0).data(kHistoryLineRole).toByteArray(),
             QByteArray("6135550199                01/31/24  14:05  CARPET"));
  }

  void filterBoxAndOutcome_data() {
    QTest::addColumn<QString>("text");
    // The choice is the index in the outcome box: 0 sets no limit, 1 is blocked, 2 allowed and 3
    // friends.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("everything") << "" << 0
                                << QStringList{"", "CARPET CLEANERS", "CAF\u00C9 ROMA", "MOM", "CARPET CLEANERS",
                                               "TOLL", "CARPET"};
    QTest::newRow("a name, any case") << "carpet" << 0
                                      << QStringList{"CARPET CLEANERS", "CARPET CLEANERS", "CARPET"};
    // The private call has an empty name, so the expected list holds one empty text, which is not
    // the same as an empty list.
    QTest::newRow("a reason") << "private" << 0 << QStringList{""};
    // Both the name TOLL and the reason "Toll free" match, yet the call must be listed once.
    QTest::newRow("name and reason of one call") << "toll" << 0 << QStringList{"TOLL"};
    // The text ends 4165550100 and 8005550100; 6135550199 differs in its last two digits and stays
    // out.
    QTest::newRow("part of a number") << "5550100" << 0 << QStringList{"MOM", "TOLL"};
    QTest::newRow("blanks around the text") << "  mom " << 0 << QStringList{"MOM"};
    QTest::newRow("blocked") << "" << 1
                             << QStringList{"", "CARPET CLEANERS", "CARPET CLEANERS", "TOLL", "CARPET"};
    QTest::newRow("allowed") << "" << 2 << QStringList{"CAF\u00C9 ROMA"};
    QTest::newRow("friends") << "" << 3 << QStringList{"MOM"};
    QTest::newRow("text and outcome") << "cleaners" << 1 << QStringList{"CARPET CLEANERS", "CARPET CLEANERS"};
    // Text and outcome must both hold: the carpet calls are all blocked, so none is left among the
    // allowed.
    QTest::newRow("text of no call of the outcome") << "carpet" << 2 << QStringList{};
    // Taken as a pattern, the sign would match all seven calls; taken as text it is in none of
    // them.
    QTest::newRow("a percent sign is no wildcard") << "%" << 0 << QStringList{};
  }
  void filterBoxAndOutcome() {
    QFETCH(QString, text);
    QFETCH(int, choice);
    QFETCH(QStringList, names);
    QCOMPARE(QString::fromStdString(WriteHistory(Path(), SevenCalls())), QString());
    CallHistoryWindow window(nullptr, world_->session);
    QVERIFY(window.Load(Path()));
    window.show();
    // The outcome is set before the typing, so the final state has both limits at once. In rows
    // with no text nothing is typed, and the choice alone has to filter the table.
    window.OutcomeBox()->setCurrentIndex(choice);
    QTest::keyClicks(window.FilterBox(), text);
    // The table follows the typing once it pauses.
    QTRY_COMPARE_WITH_TIMEOUT(Column(window.Model(), HISTORY_COLUMN_NAME), names, 3000);
  }

  void rowsAreReadAsTheTableScrolls() {
    std::vector<HistoryRow> rows = GeneratedHistory(1000, 400, kNow, 0);
    QCOMPARE(QString::fromStdString(WriteHistory(Path(), rows)), QString());
    CallHistoryWindow window(nullptr, world_->session);
    QVERIFY(window.Load(Path()));
    window.show();
    // The scroll bar has a meaningful range only once the table is laid out on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    HistoryTableModel* model = window.Model();
    // One page at first, then one more for each scroll to the end.
    QCOMPARE(model->rowCount(), kHistoryPageRows);
    // One scroll brings exactly one page, which shows that the rest of the history is not read
    // ahead.
    ScrollToEnd(window.Table(), 1);
    QCOMPARE(model->rowCount(), 2 * kHistoryPageRows);
    // More rounds than the history has pages; those left over change nothing, since the model has
    // no more to fetch.
    ScrollToEnd(window.Table(), 20);
    QCOMPARE(model->rowCount(), 1000);
    QVERIFY(!model->canFetchMore({}));
    // Every call once, newest first: the pages meet without a gap.
    for (int row = 0; row < 1000; row++) {
      // Row 0 is call 1000, the last written, and row 999 is call 1. A page that overlapped or
      // skipped would shift every id after it.
      QCOMPARE(model->RowAt(row)->id, static_cast<long long>(1000 - row));
      // The generated rows are oldest first, so row 0 of the table matches rows[999].
      QCOMPARE(model->RowAt(row)->utc, rows[static_cast<size_t>(999 - row)].utc);
    }

    // A filter starts again from the newest, with its own pages.
    window.OutcomeBox()->setCurrentIndex(1);
    // Compared without waiting: a change of outcome applies at once, while typed text waits for a
    // pause.
    QCOMPARE(model->rowCount(), kHistoryPageRows);
    ScrollToEnd(window.Table(), 20);
    int blocked = 0;
    // The expected count comes from the generated rows themselves, each blocked one adding 1.
    for (const HistoryRow& row : rows) blocked += row.outcome == HISTORY_BLOCKED;
    QCOMPARE(model->rowCount(), blocked);
    std::set<long long> ids;
    for (int row = 0; row < model->rowCount(); row++) {
      QCOMPARE(model->RowAt(row)->outcome, int(HISTORY_BLOCKED));
      ids.insert(model->RowAt(row)->id);
    }
    // A set drops repeats, so equal sizes mean that no call was listed twice across the pages.
    QCOMPARE(static_cast<int>(ids.size()), blocked);
  }

  void callsWrittenSinceComeInOnTop() {
    QCOMPARE(QString::fromStdString(WriteHistory(Path(), SevenCalls())), QString());
    CallHistoryWindow window(nullptr, world_->session);
    QVERIFY(window.Load(Path()));
    window.show();
    window.FilterBox()->setText("mom");
    // Only call 4 matches, and it must stay in the table when newer calls arrive.
    QTRY_COMPARE_WITH_TIMEOUT(window.Model()->rowCount(), 1, 3000);
    // These become calls 8, 9 and 10. Call 9 does not match "mom", so the filtered table should
    // read 10, 8, 4.
    std::vector<HistoryRow> later = {
        HistoryTestRow(kNow + 10, 0, "4165550100", "MOM", HISTORY_FRIEND, "Friend: MOM"),
        HistoryTestRow(kNow + 20, 0, "6135550199", "CARPET CLEANERS", HISTORY_BLOCKED,
                       "Blocked Number: CARPET CLEANERS"),
        HistoryTestRow(kNow + 30, 0, "4165550100", "MOMMY", HISTORY_FRIEND, "Friend: MOM"),
    };
    QCOMPARE(QString::fromStdString(WriteHistory(Path(), later)), QString());
    // Those of the filter, on top, the newest first; the one held stays below.
    QTRY_COMPARE_WITH_TIMEOUT(Column(window.Model(), HISTORY_COLUMN_NAME), (QStringList{"MOMMY", "MOM", "MOM"}),
                              kHistoryNewerPollMs * 3);
    QCOMPARE(window.Model()->RowAt(0)->id, 10LL);
    QCOMPARE(window.Model()->RowAt(2)->id, 4LL);
    // The window has already taken the new calls by its own polling, so asking again adds nothing.
    QCOMPARE(window.Model()->TakeNewer(), 0);

    // More than a page at once: the table starts again, without a gap.
    window.FilterBox()->clear();
    // Seven calls and the three later ones. Clearing the box counts as typing, hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(window.Model()->rowCount(), 10, 3000);
    // The end time is a day and an hour past kNow, so even calls spread over one day come after
    // the ones already there, and order by time agrees with order by id.
    QCOMPARE(QString::fromStdString(WriteHistory(Path(), GeneratedHistory(kHistoryPageRows + 50, 1, kNow + 90000, 0))),
             QString());
    // No events run between the write and this call, so the poll cannot take the calls first. The
    // result is one page and not the 50 more that were written, because the table was started
    // again.
    QCOMPARE(window.Model()->TakeNewer(), kHistoryPageRows);
    QCOMPARE(window.Model()->rowCount(), kHistoryPageRows);
    QCOMPARE(window.Model()->RowAt(0)->id, 10LL + kHistoryPageRows + 50);
    while (window.Model()->canFetchMore({})) window.Model()->fetchMore({});
    // Ten calls from before plus the new ones: the older rows are reached again by fetching, not
    // lost in the restart.
    QCOMPARE(window.Model()->rowCount(), 10 + kHistoryPageRows + 50);
    for (int row = 0; row < window.Model()->rowCount(); row++) {
      QCOMPARE(window.Model()->RowAt(row)->id, static_cast<long long>(10 + kHistoryPageRows + 50 - row));
    }
  }

  void rowMenuActsOnTheCallAsTheMainListDoes() {
    QCOMPARE(QString::fromStdString(WriteHistory(Path(), SevenCalls())), QString());
    CallHistoryWindow window(nullptr, world_->session);
    QVERIFY(window.Load(Path()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTableView* table = window.Table();
    TestPort& port = world_->port;
    // Answers each add dialog as accepted, with the record left as it was filled in from the row.
    port.manualAnswer = [](ManualVariant, CallRecord*) { return 1; };
    QStringList items;
    // Must be called before the right click, because RowRightClick does not return until the menu
    // has gone. It arms one menu only and leaves that menu's texts in items.
    auto choose = [&items](const char* text) {
      WhenModalOrPopup([&items, text](QWidget* up) {
        QMenu* menu = qobject_cast<QMenu*>(up);
        items = MenuTexts(menu);
        if (QAction* action = ActionWithText(menu, text)) {
          // The menu is closed before the action runs, so a dialog the action opens does not come
          // up under an open popup. trigger() sends the action's signal without a click.
          up->close();
          action->trigger();
        }
      });
    };
    // The middle of the row's second column, in the coordinates of the table's viewport.
    auto rowPoint = [table](int row) { return table->visualRect(table->model()->index(row, 1)).center(); };

    choose("&Copy Number");
    // The result is the row that was hit, here the newest CARPET CLEANERS call.
    QCOMPARE(window.RowRightClick(rowPoint(1)), 1);
    QCOMPARE(items, (QStringList{"&Block Number", "Block &Name", "&Add Friend", "&Copy Number"}));
    QCOMPARE(port.clipboard, (std::vector<std::string>{"6135550199"}));

    choose("&Block Number");
    QCOMPARE(window.RowRightClick(rowPoint(3)), 3);
    QCOMPARE(port.manual.size(), size_t(1));
    QCOMPARE(port.manual[0].variant, MANUAL_BLOCK_NUMBER);
    QCOMPARE(std::string(port.manual[0].record.number), std::string("4165550100"));
    QCOMPARE(std::string(port.manual[0].record.name), std::string("MOM"));
    // The date is that of the call, one day before the pinned today.
    QCOMPARE(std::string(port.manual[0].record.date), std::string("03/20/24"));
    // The add dialog and the boxes after it stand over the history's window.
    QCOMPARE(port.manual[0].owner, static_cast<QWidget*>(&window));
    for (const PlacedBox& box : port.boxes) QCOMPARE(box.owner, static_cast<QWidget*>(&window));
    QVERIFY(ListContent(world_->session.app.blockedNumbers).find("4165550100") != std::string::npos);

    choose("Block &Name");
    QCOMPARE(window.RowRightClick(rowPoint(2)), 2);
    // The name is stored with the byte C9 as the modem sent it, not as the two bytes of UTF-8.
    QVERIFY(ListContent(world_->session.app.blockedNames).find("CAF\xC9 ROMA") != std::string::npos);

    // Below the last row nothing is hit and no menu opens.
    QCOMPARE(window.RowRightClick(QPoint(5, table->viewport()->height() - 2)), -1);
  }

  void statisticsShowTheSpansFigures() {
    QCOMPARE(QString::fromStdString(WriteHistory(Path(), SevenCalls())), QString());
    StatisticsWindow window(nullptr);
    QVERIFY(window.Load(Path()));
    // The first span: the last 30 days, 31 dates from 20 February to today.
    QCOMPARE(window.Stats().total, 6);
    QStringList dates = Categories(window.DaysChart(), Qt::Horizontal);
    QCOMPARE(dates.size(), 31);
    QCOMPARE(dates.first(), QString("02-20"));
    QCOMPARE(dates.last(), QString("03-21"));
    // The place of a date on the axis is also its place in every bar set, since each set has a
    // value for every date.
    auto day = [&dates](const char* text) { return static_cast<int>(dates.indexOf(QString(text))); };
    QBarSet* blocked = SetNamed(window.DaysChart(), "blocked");
    QBarSet* allowed = SetNamed(window.DaysChart(), "allowed");
    QBarSet* friends = SetNamed(window.DaysChart(), "friend");
    // The set for unknown outcomes is there even though no call in the history has one.
    QVERIFY(blocked && allowed && friends && SetNamed(window.DaysChart(), "unknown"));
    QCOMPARE(blocked->at(day("03-19")), 2.0);
    // The only call of that day is a friend's; the blocked set still holds a zero there, which
    // keeps its places in step with the dates.
    QCOMPARE(blocked->at(day("03-20")), 0.0);
    QCOMPARE(blocked->at(day("03-21")), 2.0);
    QCOMPARE(friends->at(day("03-20")), 1.0);
    QCOMPARE(allowed->at(day("03-21")), 1.0);
    double sum = 0;
    for (QBarSet* set : {blocked, allowed, friends}) sum += set->sum();
    // Four blocked, one allowed and one friend make up the total of 6, so no call is counted twice
    // or left out.
    QCOMPARE(sum, 6.0);

    // The callers blocked most, the most on top (the axis' last category).
    QCOMPARE(Categories(window.CallersChart(), Qt::Vertical),
             (QStringList{"P", "8005550100  TOLL", "6135550199  CARPET CLEANERS"}));
    QBarSet* callers = SetNamed(window.CallersChart(), "blocked calls");
    QVERIFY(callers);
    // Place 2 is the last category, 6135550199, with two blocked calls in the span; its third, 50
    // days back, is outside.
    QCOMPARE(callers->at(2), 2.0);
    QCOMPARE(callers->at(1), 1.0);

    // value(0) gives null for a chart without series, and the check below then fails cleanly.
    auto* pie = qobject_cast<QPieSeries*>(window.ReasonsChart()->chart()->series().value(0));
    QVERIFY(pie);
    QStringList slices;
    for (QPieSlice* slice : pie->slices()) slices << slice->label();
    // Shares are of the six calls in the span: 2 of 6 is 33.3% and 1 of 6 is 16.7%. The allowed
    // call has an empty reason and is listed as (none).
    QCOMPARE(slices, (QStringList{"Blocked Number: CARPET CLEANERS  2 (33.3%)", "(none)  1 (16.7%)",
                                  "Blocked Private Caller  1 (16.7%)", "Friend: MOM  1 (16.7%)",
                                  "Toll free  1 (16.7%)"}));
    // Beside the pie, each reason in full with its colour.
    QString legend = window.ReasonsLegend()->text();
    for (QPieSlice* slice : pie->slices()) {
      QVERIFY2(legend.contains(slice->label()) && legend.contains(slice->color().name()), qPrintable(slice->label()));
    }

    // A year: the call of 50 days back counts too.
    window.SpanBox()->setCurrentIndex(2);
    QCOMPARE(window.Stats().total, 7);
    // 365 days back and today itself, just as 30 days give 31 dates.
    QCOMPARE(Categories(window.DaysChart(), Qt::Horizontal).size(), 366);
    // The added call carries the name CARPET, so callers are counted by number and not by name.
    QCOMPARE(SetNamed(window.CallersChart(), "blocked calls")->at(2), 3.0);
  }

  void statisticsSaveAsPng() {
    QCOMPARE(QString::fromStdString(WriteHistory(Path(), GeneratedHistory(300, 100, kNow, 0))), QString());
    StatisticsWindow window(nullptr);
    QVERIFY(window.Load(Path()));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    std::string file = world_->dir.File("charts.png");
    QVERIFY(window.SavePng(QString::fromStdString(file)));
    // Reading the file back shows that it holds a real picture; QImage is null for a missing or
    // unreadable one.
    QImage image(QString::fromStdString(file));
    QVERIFY(!image.isNull());
    QVERIFY(image.width() >= window.DaysChart()->width());
    // The picture has to be tall enough for both charts one above the other.
    QVERIFY(image.height() >= window.DaysChart()->height() + window.CallersChart()->height());
    // The button asks where, as a person saves it.
    std::string chosen = world_->dir.File("chosen.png");
    // Armed before the click, which returns only after the file dialog has closed.
    WhenModalOrPopup([&chosen](QWidget* up) {
      if (auto* dialog = qobject_cast<QFileDialog*>(up)) {
        dialog->selectFile(QString::fromStdString(chosen));
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
      }
    });
    window.SaveButton()->click();
    QVERIFY(!QImage(QString::fromStdString(chosen)).isNull());
    QVERIFY(world_->port.boxes.empty());
    // A folder that does not exist takes no file.
    QVERIFY(!window.SavePng(QString::fromStdString(world_->dir.File("none/charts.png"))));
  }

  void windowCommandsOpenOneViewEach() {
    MainWindow main(world_->session);
    QVERIFY(main.Initialize());
    // Without a history: a box, no window.
    main.Command(kCmdViewCallHistory);
    main.Command(kCmdViewStatistics);
    QCOMPARE(world_->port.boxes.size(), size_t(2));
    QCOMPARE(world_->port.boxes[0].text, std::string("No call history yet"));
    QCOMPARE(world_->port.boxes[1].text, std::string("No call history yet"));
    QCOMPARE(world_->port.boxes[0].owner, static_cast<QWidget*>(&main));
    // The commands stopped at the box and left no hidden window behind.
    QVERIFY(main.findChildren<CallHistoryWindow*>().isEmpty());

    QCOMPARE(QString::fromStdString(WriteHistory(Path(), SevenCalls())), QString());
    main.Command(kCmdViewCallHistory);
    main.Command(kCmdViewStatistics);
    // The views are children of the main window, which is how they are found here.
    QCOMPARE(main.findChildren<CallHistoryWindow*>().size(), 1);
    QCOMPARE(main.findChildren<StatisticsWindow*>().size(), 1);
    CallHistoryWindow* history = main.findChildren<CallHistoryWindow*>().first();
    QVERIFY(history->isVisible());
    QCOMPARE(history->Model()->rowCount(), 7);
    QVERIFY(main.findChildren<StatisticsWindow*>().first()->isVisible());

    // Again: the same window, read again from the newest call.
    history->FilterBox()->setText("mom");
    // Leaves the single MOM call, so the next command meets a window that already has a filter.
    QTRY_COMPARE_WITH_TIMEOUT(history->Model()->rowCount(), 1, 3000);
    std::vector<HistoryRow> more = {HistoryTestRow(kNow, 0, "4165550100", "MOM", HISTORY_FRIEND, "Friend: MOM")};
    QCOMPARE(QString::fromStdString(WriteHistory(Path(), more)), QString());
    main.Command(kCmdViewCallHistory);
    QCOMPARE(main.findChildren<CallHistoryWindow*>().size(), 1);
    // Two MOM calls now, and no wait: the command itself reads the history again. The filter was
    // kept, as without it there would be 8 rows.
    QCOMPARE(history->Model()->rowCount(), 2);
  }

 private:
  // The two parts are joined without a separator, so dataFolder has to end with one. Valid only
  // between init() and cleanup(), while world_ is set.
  std::string Path() const { return std::string(world_->session.app.dataFolder) + kHistoryFileName; }
  std::unique_ptr<GuiWorld> world_;
};

// Written out instead of using QTEST_MAIN, so that the time zone is set before the application and
// any window exist.
int main(int argc, char** argv) {
  // The days of the charts and the table's texts are local: one zone for all.
  setenv("TZ", "UTC", 1);
  // Makes the C library take up the TZ just set.
  tzset();
  QApplication app(argc, argv);
  HistoryViewsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "test_history_views.moc"
