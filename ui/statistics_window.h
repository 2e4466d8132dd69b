// View > Statistics: three charts of the call history over the last 30, 90
// or 365 days, with the figures of vexor-ctl stats (HistoryReader's
// Statistics over the same span, history/history_pages.h):
//
// - calls per day, one bar a day stacked by outcome;
// - the ten callers blocked most;
// - the share of each reason.
//
// Save as PNG writes the three as one picture. Not modal, one at a time, like
// the call history's window (ui/history_window.h). UI thread only.
#pragma once

#include <QWidget>

#include <string>

#include "history/history.h"
#include "history/history_pages.h"

class QChartView;
class QComboBox;
class QLabel;
class QPushButton;
struct Session;

// The spans the window offers, first one shown first.
constexpr int kStatisticsSpans[] = {30, 90, 365};

class StatisticsWindow : public QWidget {
  Q_OBJECT

 public:
  explicit StatisticsWindow(QWidget* owner);

  // Reads the history at path over the span chosen and draws it; false when
  // there is no history to read.
  bool Load(const std::string& path);

  // Writes the charts as a PNG file; false when it cannot be written.
  bool SavePng(const QString& file);

  const HistoryStats& Stats() const { return stats_; }
  const HistorySpan& Span() const { return span_; }
  QComboBox* SpanBox() const { return spanBox_; }
  QPushButton* SaveButton() const { return save_; }
  QChartView* DaysChart() const { return days_; }
  QChartView* CallersChart() const { return callers_; }
  QChartView* ReasonsChart() const { return reasons_; }
  QLabel* ReasonsLegend() const { return reasonsLegend_; }

 private:
  void Refresh();
  void DrawDays();
  void DrawCallers();
  void DrawReasons();
  void AskAndSave();

  std::string path_;
  HistoryReader reader_;
  HistoryStats stats_;
  HistorySpan span_;
  QComboBox* spanBox_ = nullptr;
  QPushButton* save_ = nullptr;
  QWidget* charts_ = nullptr;
  QChartView* days_ = nullptr;
  QChartView* callers_ = nullptr;
  QChartView* reasons_ = nullptr;
  QLabel* reasonsLegend_ = nullptr;
};

// Opens View > Statistics over the history in session's data folder, or
// brings the open one up read again; the window, or nullptr after the box
// that says there is no history.
StatisticsWindow* ShowStatistics(QWidget* owner, const Session& session);
