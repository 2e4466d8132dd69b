/*
 * Draws call statistics as three charts that share one snapshot. Load opens the history and a
 * change in the span box picks a new range; both end in Refresh, which stores the span and its
 * figures in span_ and stats_ and then has each Draw method rebuild its chart from them. The chart
 * views live as long as the window, so a drawing first empties its chart and then adds new series
 * and axes. The pie's legend is an ordinary label filled from the slices. Saving grabs the widget
 * that holds the charts, so the picture matches what is on screen.
 */
#include "statistics_window.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QPieSeries>
#include <QPieSlice>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <iterator>

#include "box_owner.h"
#include "history_view_open.h"
#include "shown_text.h"

namespace {

// Past a month of days their dates no longer fit under the bars; the axis
// title gives the span instead.
constexpr int kMostDayLabels = 31;
// The reasons' slices: colours that stay apart from one another.
const char* const kSliceColours[] = {"#4e79a7", "#f28e2b", "#e15759", "#76b7b2", "#59a14f",
                                     "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#bab0ac",
                                     "#86bcb6", "#d37295"};

// Becomes null by itself when the window is destroyed, which closing it does (WA_DeleteOnClose),
// so no dangling pointer is left here.
QPointer<StatisticsWindow> gOpen;

// The length is passed along, so the text does not depend on a terminating NUL.
QString Shown(const std::string& bytes) { return ShownText(bytes.data(), static_cast<qsizetype>(bytes.size())); }

QChartView* NewChartView(QWidget* parent, const char* title) {
  QChart* chart = new QChart;
  chart->setTitle(QString::fromLatin1(title));
  QChartView* view = new QChartView(chart, parent);
  view->setRenderHint(QPainter::Antialiasing);
  return view;
}

// Empties the view's chart of its series and axes, for a new drawing.
QChart* Cleared(QChartView* view) {
  // removeAllSeries deletes the series, but removeAxis hands the axis back to the caller, so each
  // one is deleted here or every refresh would leak it. The loop runs over the list that axes()
  // returned by value, so removing from the chart does not disturb it.
  QChart* chart = view->chart();
  chart->removeAllSeries();
  for (QAbstractAxis* axis : chart->axes()) {
    chart->removeAxis(axis);
    delete axis;
  }
  return chart;
}

// A highest count of 0 still gets the range 0 to 1, as an axis needs some extent; applyNiceNumbers
// then adjusts the range and ticks to round values.
QValueAxis* CountAxis(int highest) {
  QValueAxis* axis = new QValueAxis;
  axis->setRange(0, std::max(highest, 1));
  axis->setLabelFormat(QStringLiteral("%d"));
  axis->applyNiceNumbers();
  return axis;
}

}  // namespace

StatisticsWindow::StatisticsWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setWindowTitle(QStringLiteral("Statistics"));
  setAttribute(Qt::WA_DeleteOnClose);

  spanBox_ = new QComboBox(this);
  // The day count travels as the item's data, and Refresh reads it from there, so the wording can
  // change freely.
  for (int days : kStatisticsSpans) spanBox_->addItem(QStringLiteral("Last %1 days").arg(days), days);
  save_ = new QPushButton(QStringLiteral("Save as &PNG..."), this);

  charts_ = new QWidget(this);
  days_ = NewChartView(charts_, "Calls per day");
  callers_ = NewChartView(charts_, "Blocked most");
  reasons_ = NewChartView(charts_, "Reasons");
  QGridLayout* grid = new QGridLayout(charts_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->addWidget(days_, 0, 0, 1, 2);
  grid->addWidget(callers_, 1, 0);
  reasonsLegend_ = new QLabel(charts_);
  reasonsLegend_->setTextFormat(Qt::RichText);
  reasonsLegend_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  reasonsLegend_->setContentsMargins(0, 0, 12, 0);
  // Pie and table on one white ground, as the other charts stand on theirs.
  reasons_->chart()->setBackgroundVisible(false);
  QWidget* reasons = new QWidget(charts_);
  // A plain child widget does not paint its palette's Window colour unless this is set.
  reasons->setAutoFillBackground(true);
  QPalette white = reasons->palette();
  white.setColor(QPalette::Window, Qt::white);
  reasons->setPalette(white);
  QHBoxLayout* reasonsRow = new QHBoxLayout(reasons);
  reasonsRow->setContentsMargins(0, 0, 0, 0);
  reasonsRow->setSpacing(0);
  reasonsRow->addWidget(reasons_, 1);
  reasonsRow->addWidget(reasonsLegend_);
  grid->addWidget(reasons, 1, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(0, 1);
  grid->setRowStretch(1, 1);

  QHBoxLayout* top = new QHBoxLayout;
  QLabel* label = new QLabel(QStringLiteral("&Span:"), this);
  label->setBuddy(spanBox_);
  top->addWidget(label);
  top->addWidget(spanBox_);
  top->addStretch(1);
  top->addWidget(save_);
  QVBoxLayout* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(charts_, 1);
  resize(1200, 780);

  // Connected last: adding the first item to the empty box changes its current index, and Refresh
  // would then have run before the chart views existed.
  connect(spanBox_, &QComboBox::currentIndexChanged, this, &StatisticsWindow::Refresh);
  connect(save_, &QPushButton::clicked, this, &StatisticsWindow::AskAndSave);
}

bool StatisticsWindow::Load(const std::string& path) {
  path_ = path;
  bool opened = reader_.Open(path);
  // Drawn even when opening failed, so the charts follow the reader's state; the result is kept
  // aside for the caller.
  Refresh();
  return opened;
}

void StatisticsWindow::Refresh() {
  // One span serves both the query and DrawDays, so the bars cover the same days as the figures.
  span_ = HistorySpanOfDays(spanBox_->currentData().toInt());
  HistoryFilter filter;
  filter.sinceUtc = span_.sinceUtc;
  stats_ = reader_.Statistics(filter);
  DrawDays();
  DrawCallers();
  DrawReasons();
}

void StatisticsWindow::DrawDays() {
  QChart* chart = Cleared(days_);
  std::vector<HistoryDayCount> days = HistoryDaysOfSpan(stats_, span_);
  QStackedBarSeries* series = new QStackedBarSeries;
  // One bar set per outcome, holding one value per day in the order of days; the value's index
  // ties it to the date category appended below.
  for (int outcome : kHistoryChartStack) {
    QBarSet* set = new QBarSet(QString::fromLatin1(HistoryOutcomeName(outcome)));
    set->setColor(QColor(QString::fromLatin1(HistoryOutcomeColour(outcome))));
    set->setBorderColor(set->color());
    for (const HistoryDayCount& day : days) set->append(day.count[outcome]);
    series->append(set);
  }
  series->setBarWidth(0.8);
  chart->addSeries(series);

  QBarCategoryAxis* dates = new QBarCategoryAxis;
  int highest = 0;
  for (const HistoryDayCount& day : days) {
    // A ten-character day loses its first five characters, the year and its dash; any other length
    // is shown whole.
    dates->append(QString::fromStdString(day.day.size() == 10 ? day.day.substr(5) : day.day));
    int sum = 0;
    // The bars are stacked, so the axis must reach a day's sum, not its largest outcome: counts of
    // 3, 5 and 2 need 10.
    for (int n : day.count) sum += n;
    highest = std::max(highest, sum);
  }
  dates->setLabelsAngle(-90);
  dates->setLabelsVisible(days.size() <= static_cast<size_t>(kMostDayLabels));
  // front() and back() are undefined on an empty vector.
  if (!days.empty()) {
    dates->setTitleText(QString::fromStdString(days.front().day + " to " + days.back().day) +
                        QStringLiteral(", %1 calls").arg(stats_.total));
  }
  // The series and the axis must both belong to the chart before attachAxis can join them.
  chart->addAxis(dates, Qt::AlignBottom);
  series->attachAxis(dates);
  QValueAxis* counts = CountAxis(highest);
  chart->addAxis(counts, Qt::AlignLeft);
  series->attachAxis(counts);
  chart->legend()->setAlignment(Qt::AlignTop);
}

void StatisticsWindow::DrawCallers() {
  QChart* chart = Cleared(callers_);
  QHorizontalBarSeries* series = new QHorizontalBarSeries;
  QBarSet* set = new QBarSet(QStringLiteral("blocked calls"));
  set->setColor(QColor(QString::fromLatin1(HistoryOutcomeColour(HISTORY_BLOCKED))));
  QBarCategoryAxis* callers = new QBarCategoryAxis;
  // Bars go up from the axis' first category: the most blocked last, on top.
  int highest = 0;
  for (auto caller = stats_.topBlocked.rbegin(); caller != stats_.topBlocked.rend(); ++caller) {
    // Count and label are appended in the same pass, so each bar stands at its own caller.
    set->append(caller->count);
    QString text = Shown(caller->number);
    if (!caller->name.empty()) text += QStringLiteral("  ") + Shown(caller->name);
    callers->append(text);
    highest = std::max(highest, caller->count);
  }
  series->append(set);
  series->setLabelsVisible(true);
  series->setLabelsPosition(QAbstractBarSeries::LabelsInsideEnd);
  set->setLabelColor(Qt::white);
  chart->addSeries(series);
  chart->addAxis(callers, Qt::AlignLeft);
  series->attachAxis(callers);
  QValueAxis* counts = CountAxis(highest);
  chart->addAxis(counts, Qt::AlignBottom);
  series->attachAxis(counts);
  chart->legend()->hide();
  // Set in both cases, because the chart is reused and may still carry the other title from the
  // last span.
  chart->setTitle(stats_.topBlocked.empty() ? QStringLiteral("Blocked most: none") : QStringLiteral("Blocked most"));
}

void StatisticsWindow::DrawReasons() {
  QChart* chart = Cleared(reasons_);
  QPieSeries* series = new QPieSeries;
  for (const HistoryReasonShare& share : stats_.reasons) {
    // A total of 0 would divide by zero; otherwise 3 calls of 8 give 37.5.
    double percent = stats_.total ? 100.0 * share.count / stats_.total : 0.0;
    QString reason = share.reason.empty() ? QStringLiteral("(none)") : Shown(share.reason);
    QPieSlice* slice = series->append(
        QStringLiteral("%1  %2 (%3%)").arg(reason).arg(share.count).arg(percent, 0, 'f', 1), share.count);
    // The count already includes the new slice, hence the minus 1. There are twelve colours, so a
    // thirteenth slice gets index 12 % 12 = 0, the first colour again.
    slice->setColor(QColor(QString::fromLatin1(kSliceColours[(series->count() - 1) % std::size(kSliceColours)])));
  }
  chart->addSeries(series);
  // The reasons are long texts, longer than a chart's legend leaves them:
  // the legend beside the pie is a table of its own, with nothing cut off.
  chart->legend()->hide();
  QString table = QStringLiteral("<table cellspacing=\"3\">");
  for (QPieSlice* slice : series->slices()) {
    // Colour and text are read back from the slice, so the table matches the pie. The label is
    // rich text, so a reason holding < or & must be escaped to show as written. Both values go
    // into one arg call, so a percent sign in the label is not taken for a placeholder.
    table += QStringLiteral("<tr><td style=\"background-color:%1\">&nbsp;&nbsp;&nbsp;</td><td>%2</td></tr>")
                 .arg(slice->color().name(), slice->label().toHtmlEscaped());
  }
  reasonsLegend_->setText(table + QStringLiteral("</table>"));
}

// Grabs the charts' container, which leaves the span box and the button out of the picture.
bool StatisticsWindow::SavePng(const QString& file) { return charts_->grab().save(file, "PNG"); }

void StatisticsWindow::AskAndSave() {
  QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save as PNG"),
                                              QStringLiteral("statistics.png"),
                                              QStringLiteral("PNG images (*.png)"));
  // The name is empty when the user cancels, which is no error.
  if (file.isEmpty()) return;
  if (!SavePng(file)) {
    ShowBoxOver(this, "Vexor", "Cannot save the picture", BOX_ICON_ERROR);
  }
}

StatisticsWindow* ShowStatistics(QWidget* owner, const Session& session) {
  return ShowHistoryView(&gOpen, owner, session, [&] { return new StatisticsWindow(owner); });
}
