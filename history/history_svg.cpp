// The calls-per-day chart as SVG, written by hand: one stacked bar a day,
// a scale, a date under every seventh bar and a legend.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "history/history.h"

namespace {

const int* const kStack = kHistoryChartStack;
// By HistoryOutcome: allowed green, blocked red, friend blue, unknown grey.
const char* const kColours[kHistoryOutcomes] = {"#4a9d4f", "#d9453d", "#3f7fcc", "#9e9e9e"};

// In SVG units: the plot spans y 40 to 280 in a picture 350 high, and the width grows with the
// number of days.
constexpr int kLeft = 50, kTop = 40, kPlotHeight = 240, kBottom = 70, kRight = 20;

// Takes doubles only, so formats must use %f or %g kinds even for whole numbers. Strings such as
// dates are joined outside it.
std::string Printf(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

}  // namespace

// From the bottom of a bar upwards; the legend follows the same order.
const int kHistoryChartStack[kHistoryOutcomes] = {HISTORY_BLOCKED, HISTORY_ALLOWED, HISTORY_FRIEND,
                                                  HISTORY_UNKNOWN};

const char* HistoryOutcomeColour(int outcome) {
  return kColours[outcome >= 0 && outcome < kHistoryOutcomes ? outcome : HISTORY_UNKNOWN];
}

std::string HistorySvgChart(const HistoryStats& stats, long long firstDay, long long lastDay) {
  // Keeps at least one day, so the bar width below never divides by zero.
  if (lastDay < firstDay) lastDay = firstDay;
  std::map<std::string, const HistoryDayCount*> byDay;
  for (const HistoryDayCount& day : stats.days) byDay[day.day] = &day;
  const long long days = lastDay - firstDay + 1;
  // Starts at 1 so that a chart without calls still has a scale above zero to divide by.
  int highest = 1;
  for (const HistoryDayCount& day : stats.days) {
    int sum = 0;
    for (int n : day.count) sum += n;
    highest = std::max(highest, sum);
  }
  // A scale of 1, 2 or 5 times a power of ten, in about five steps.
  const double kSteps[] = {2, 2.5, 2};  // 1, 2, 5, 10, 20, 50, ...
  // With a highest day of 23, the step goes from 1 to 2 to 5, where 23 / 5 is no longer above 5.
  // The top is then rounded up to a whole step, 25.
  double step = 1;
  for (int k = 0; highest / step > 5; k++) step *= kSteps[k % 3];
  double top = step * static_cast<long long>((highest + step - 1) / step);
  // 90 days give bars 10 wide and 30 days the maximum of 24. From 450 days on bars stay 2 wide and
  // the picture widens instead.
  const double bar = std::max(2.0, std::min(24.0, 900.0 / static_cast<double>(days)));
  const double width = kLeft + bar * static_cast<double>(days) + kRight;
  const double height = kTop + kPlotHeight + kBottom;

  std::string svg = Printf(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\""
      " font-family=\"sans-serif\" font-size=\"11\">\n",
      width, height, width, height);
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
  svg += Printf("<text x=\"%.0f\" y=\"22\" font-size=\"15\" font-weight=\"bold\">Calls per day</text>\n", kLeft);
  for (double v = 0; v <= top + 0.5; v += step) {
    // SVG's y grows downwards: 0 lies at 280 and the top of the scale at 40.
    double y = kTop + kPlotHeight - v / top * kPlotHeight;
    svg += Printf("<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#dddddd\"/>\n", kLeft, y,
                  width - kRight, y);
    svg += Printf("<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n", kLeft - 6, y + 4, v);
  }
  for (long long i = 0; i < days; i++) {
    std::string dayText = HistoryDayText(firstDay + i);
    double x = kLeft + bar * static_cast<double>(i);
    // Matched by text, as HistoryDayText and SQLite's date() both write YYYY-MM-DD.
    auto found = byDay.find(dayText);
    double base = kTop + kPlotHeight;
    if (found != byDay.end()) {
      for (int k = 0; k < kHistoryOutcomes; k++) {
        int n = found->second->count[kStack[k]];
        if (n == 0) continue;
        double h = n / top * kPlotHeight;
        // Moved up before drawing, since a rect's y is its upper edge. With a top of 25, 5 calls
        // are 48 high and reach from 280 to 232; the next outcome starts there.
        base -= h;
        svg += "<rect x=\"" + Printf("%.1f", x + 0.5) + "\" y=\"" + Printf("%.1f", base) + "\" width=\"" +
               Printf("%.1f", std::max(1.0, bar - 1)) + "\" height=\"" + Printf("%.1f", h) +
               "\" fill=\"" + HistoryOutcomeColour(kStack[k]) + "\"><title>" + dayText + ": " + std::to_string(n) + " " +
               HistoryOutcomeName(kStack[k]) + "</title></rect>\n";
      }
    }
    // Counted from the first day of the chart, not by weekday. The text turns about its own
    // starting point, so it slopes down from its bar.
    if (i % 7 == 0) {
      svg += Printf("<text x=\"%.1f\" y=\"%.1f\" transform=\"rotate(45 %.1f %.1f)\">", x + bar / 2,
                    kTop + kPlotHeight + 14, x + bar / 2, kTop + kPlotHeight + 14) +
             dayText + "</text>\n";
    }
  }
  // Drawn after the bars so that it covers their lower edges and the grey line at 0.
  svg += Printf("<line x1=\"%.0f\" y1=\"%.0f\" x2=\"%.1f\" y2=\"%.0f\" stroke=\"black\"/>\n", kLeft,
                kTop + kPlotHeight, width - kRight, kTop + kPlotHeight);
  double legendX = kLeft + 140;
  for (int k = 0; k < kHistoryOutcomes; k++) {
    svg += Printf("<rect x=\"%.0f\" y=\"12\" width=\"10\" height=\"10\" fill=\"", legendX) + HistoryOutcomeColour(kStack[k]) +
           "\"/>" + Printf("<text x=\"%.0f\" y=\"21\">", legendX + 14) + HistoryOutcomeName(kStack[k]) +
           "</text>\n";
    legendX += 75;
  }
  svg += "</svg>\n";
  return svg;
}
