/*
 * Turns the words of a history command into a filter and runs it on the history file of a data
 * folder. ParseHistoryCommand fills a HistoryCommand without opening a file, and RunHistoryCommand
 * takes that struct, opens the file and passes rows or totals to a printer. Moments travel between
 * the two as UTC seconds, and a sinceUtc of 0 counts as no start given. Results go to standard
 * output, refusals to standard error with status 1.
 */
#include "history_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "history/history_pages.h"
#include "platform/clock.h"
#include "platform/error.h"
#include "platform/file.h"

namespace {

// Without --since, stats span this many days, as the window's first choice.
constexpr long long kStatsDefaultDays = 30;
constexpr long long kDay = 86400;

// "YYYY-MM-DD" (local midnight) or "Nd" (N days before now) as UTC seconds.
bool MomentOf(const std::string& text, long long* utc) {
  long long now = PlatUtcSeconds();
  if (text.size() >= 2 && text.back() == 'd') {
    char* end = nullptr;
    long long n = std::strtoll(text.c_str(), &end, 10);
    // The number must end exactly at the closing d, so "3x0d" is refused. "30d" gives n = 30 and a
    // moment 2592000 seconds before now; the upper bound keeps the product small.
    if (end != text.c_str() + text.size() - 1 || n < 1 || n > 100000) return false;
    *utc = now - n * kDay;
    return true;
  }
  char date[9], time[9];  // as the call log writes them
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // "2024-03-09" becomes "03/09/24", which with its terminator just fills the nine bytes of date.
  std::snprintf(date, sizeof date, "%.2s/%.2s/%.2s", text.c_str() + 5, text.c_str() + 8,
                text.c_str() + 2);
  std::snprintf(time, sizeof time, "00:00");
  long long local = 0;
  // The text built above has lost its century, so 1924 and 2024 would look the same; only years
  // that begin with 20 pass.
  if (text.compare(0, 2, "20") != 0 || !HistoryLocalSeconds(date, time, &local)) return false;
  long long offset = PlatLocalSeconds() - now;
  *utc = local - offset;
  return true;
}

std::string Utc(long long utc) {
  // Division in C++ rounds toward zero, so a moment before 1970 is shifted first to round down.
  // For utc = -1 this gives day -1, and inDay becomes 86399, which prints as 23:59:59 and not as a
  // negative time.
  long long days = utc >= 0 ? utc / kDay : (utc - kDay + 1) / kDay;
  long long inDay = utc - days * kDay;
  return HistoryDayText(days) + "T" + [&] {
    char text[16];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lldZ", inDay / 3600, inDay / 60 % 60, inDay % 60);
    return std::string(text);
  }();
}

// JSON's string: UTF-8 as it is, any other byte as the character of its
// value (the files keep what the modem sent, which need not be UTF-8).
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The high bits of the first byte give the length of the sequence: 0xC3 >> 5 is 6, so two
    // bytes. A continuation byte without a start, or 0xF8 and above, gives 0 and is escaped below.
    size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // A sequence cut off by the end of the text is not whole, and the loop then reads nothing past
    // that end.
    bool whole = length > 1 && i + length <= text.size();
    for (size_t k = 1; whole && k < length; k++) {
      whole = (static_cast<unsigned char>(text[i + k]) >> 6) == 2;
    }
    if (length > 1 && whole) {
      out.append(text, i, length);
      i += length;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
    i++;
  }
  return out + "\"";
}

// A field is quoted only when it holds a comma, a quote or a line break, and quotes inside it are
// doubled: a"b becomes "a""b".
std::string Csv(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The rows are walked from the last to the first, so the order printed is the reverse of the order
// given.
void PrintCalls(const std::vector<HistoryRow>& rows, HistoryFormat format) {
  if (format == HISTORY_JSON) std::printf("[");
  if (format == HISTORY_CSV) {
    std::printf("utc,date,time,modem_date,modem_time,number,name,line,outcome,reason,answered,rings\r\n");
  }
  // Oldest first, as the call log is read.
  for (size_t i = rows.size(); i-- > 0;) {
    const HistoryRow& r = rows[i];
    const char* outcome = HistoryOutcomeName(r.outcome);
    // The first object printed is the last row, where i + 1 equals rows.size(); it alone has no
    // comma in front, so the array stays valid.
    if (format == HISTORY_JSON) {
      std::printf(
          "%s\n {\"utc\": \"%s\", \"date\": \"%s\", \"time\": \"%s\", \"modem_date\": %s,"
          " \"modem_time\": %s, \"number\": %s, \"name\": %s, \"line\": %s, \"outcome\": \"%s\","
          " \"reason\": %s, \"answered\": %s, \"rings\": %d}",
          i + 1 == rows.size() ? "" : ",", Utc(r.utc).c_str(), r.localDate.c_str(),
          r.localTime.c_str(), Json(r.modemDate).c_str(), Json(r.modemTime).c_str(),
          Json(r.number).c_str(), Json(r.name).c_str(), Json(r.line).c_str(), outcome,
          Json(r.reason).c_str(), r.answered ? "true" : "false", r.rings);
    } else if (format == HISTORY_CSV) {
      std::printf("%s,%s,%s,%s,%s,%s,%s,%s,%s,%s,%d,%d\r\n", Utc(r.utc).c_str(), r.localDate.c_str(),
                  r.localTime.c_str(), Csv(r.modemDate).c_str(), Csv(r.modemTime).c_str(),
                  Csv(r.number).c_str(), Csv(r.name).c_str(), Csv(r.line).c_str(), outcome,
                  Csv(r.reason).c_str(), r.answered ? 1 : 0, r.rings);
    } else {
      std::string line = r.localDate + " " + r.localTime + "  ";
      char columns[200];
      // The buffer bounds the padded columns, so a very long number or name is cut here. The
      // reason is added to the string afterwards and stays whole.
      std::snprintf(columns, sizeof columns, "%-15s  %-16s  %-7s  ", r.number.c_str(), r.name.c_str(),
                    outcome);
      line += columns + r.reason;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      std::printf("%s\n", EscapeControlBytes(line).c_str());
    }
  }
  // With no rows the output is just [], which is still a valid array.
  if (format == HISTORY_JSON) std::printf("%s]\n", rows.empty() ? "" : "\n");
}

void PrintStats(const HistoryStats& stats, const std::string& since) {
  std::printf("Calls since %s: %d\n\n", since.c_str(), stats.total);
  // The outcome's number is also the index into day.count, so these headings and the columns below
  // must keep the same order.
  std::printf("%-10s  %7s  %7s  %7s  %7s\n", "day", HistoryOutcomeName(0), HistoryOutcomeName(1),
              HistoryOutcomeName(2), HistoryOutcomeName(3));
  for (const HistoryDayCount& day : stats.days) {
    std::printf("%-10s  %7d  %7d  %7d  %7d\n", day.day.c_str(), day.count[0], day.count[1],
                day.count[2], day.count[3]);
  }
  std::printf("\nBlocked most\n");
  for (const HistoryCaller& caller : stats.topBlocked) {
    std::string line = EscapeControlBytes(caller.number + "  " + caller.name);
    std::printf("%7d  %s\n", caller.count, line.c_str());
  }
  std::printf("\nReasons\n");
  for (const HistoryReasonShare& share : stats.reasons) {
    // Without calls the share is 0 and nothing is divided by zero; 3 of 8 calls give 37.5%.
    double percent = stats.total ? 100.0 * share.count / stats.total : 0.0;
    std::string reason = share.reason.empty() ? "(none)" : EscapeControlBytes(share.reason);
    std::printf("%6.1f%%  %7d  %s\n", percent, share.count, reason.c_str());
  }
}

int Refused(const std::string& why) {
  std::fprintf(stderr, "vexor-ctl: %s\n", why.c_str());
  return 1;
}

}  // namespace

const char kHistoryUsage[] =
    "       vexor-ctl calls [N] [--since DATE|Nd] [--blocked|--allowed|--friends]\n"
    "                 [--number PATTERN] [--json|--csv]\n"
    "       vexor-ctl history prune --before DATE|Nd\n"
    "       vexor-ctl stats [--since DATE|Nd] [--svg FILE]\n";

// "calls 20" is not a history command, but "calls 20 --json" is: one word that begins with two
// dashes is enough.
bool IsHistoryCommand(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  if (words[0] == "history" || words[0] == "stats") return true;
  if (words[0] != "calls") return false;
  for (size_t i = 1; i < words.size(); i++) {
    if (words[i].rfind("--", 0) == 0) return true;
  }
  return false;
}

// The words must have passed IsHistoryCommand, since words[0] is read unchecked. The command is
// reset first, so nothing of an earlier parse remains.
bool ParseHistoryCommand(const std::vector<std::string>& words, HistoryCommand* command,
                         std::string* why) {
  *command = HistoryCommand{};
  size_t at = 1;
  if (words[0] == "history") {
    if (words.size() != 4 || words[1] != "prune" || words[2] != "--before") {
      *why = "history prune --before DATE|Nd";
      return false;
    }
    command->kind = HISTORY_PRUNE;
    if (!MomentOf(words[3], &command->filter.beforeUtc)) {
      *why = "DATE must be YYYY-MM-DD or a number of days such as 30d";
      return false;
    }
    return true;
  }
  command->kind = words[0] == "stats" ? HISTORY_STATS : HISTORY_CALLS;
  bool counted = false;
  bool outcomeSet = false;
  for (; at < words.size(); at++) {
    const std::string& w = words[at];
    // An option that lacks its value falls through to the last branch and is refused there. A
    // value is taken as it stands, so in "--number --json" the pattern is "--json".
    bool hasValue = at + 1 < words.size();
    if (w == "--since" && hasValue) {
      if (!MomentOf(words[++at], &command->filter.sinceUtc)) {
        *why = "DATE must be YYYY-MM-DD or a number of days such as 30d";
        return false;
      }
    } else if (command->kind == HISTORY_STATS && w == "--svg" && hasValue) {
      command->svgPath = words[++at];
    } else if (command->kind == HISTORY_CALLS && (w == "--blocked" || w == "--allowed" || w == "--friends")) {
      // The flag refuses the same option given twice as well as two different ones.
      if (outcomeSet) {
        *why = "one of --blocked, --allowed and --friends";
        return false;
      }
      outcomeSet = true;
      command->filter.outcome = w == "--blocked" ? HISTORY_BLOCKED : w == "--allowed" ? HISTORY_ALLOWED : HISTORY_FRIEND;
    } else if (command->kind == HISTORY_CALLS && w == "--number" && hasValue) {
      command->filter.numberPattern = words[++at];
    } else if (command->kind == HISTORY_CALLS && (w == "--json" || w == "--csv")) {
      if (command->format != HISTORY_TEXT) {
        *why = "one of --json and --csv";
        return false;
      }
      command->format = w == "--json" ? HISTORY_JSON : HISTORY_CSV;
    } else if (command->kind == HISTORY_CALLS && !counted && w.rfind("--", 0) != 0) {
      char* end = nullptr;
      long n = std::strtol(w.c_str(), &end, 10);
      // An empty word also ends at its terminator, but gives 0 and fails the range. The upper
      // bound makes the cast to int below lossless.
      if (*end != '\0' || n < 1 || n > 1000000) {
        *why = "N must be a number of 1 or more";
        return false;
      }
      command->filter.limit = static_cast<int>(n);
      counted = true;
    } else {
      *why = "unknown or incomplete option " + w;
      return false;
    }
  }
  // The last ten, as the call log's, unless a time span says which.
  if (command->kind == HISTORY_CALLS && !counted && !command->filter.sinceUtc) command->filter.limit = 10;
  if (command->kind == HISTORY_STATS && !command->filter.sinceUtc) {
    command->filter.sinceUtc = PlatUtcSeconds() - kStatsDefaultDays * kDay;
  }
  return true;
}

int RunHistoryCommand(const HistoryCommand& command, const std::string& folder) {
  std::string path = folder + kHistoryFileName;
  if (command.kind == HISTORY_PRUNE) {
    std::string error;
    long long deleted = HistoryPrune(path, command.filter.beforeUtc, &error);
    // Only a negative count is a failure; a prune that finds nothing prints 0 calls deleted and
    // exits 0.
    if (deleted < 0) return Refused(path + ": " + error);
    std::printf("%lld calls deleted.\n", deleted);
    return 0;
  }
  HistoryReader reader;
  if (!reader.Open(path)) return Refused(path + ": " + reader.Error());
  if (command.kind == HISTORY_CALLS) {
    PrintCalls(reader.Query(command.filter), command.format);
    return 0;
  }
  HistoryStats stats = reader.Statistics(command.filter);
  // The parser fills in a start for stats even without --since. The chart takes both days of the
  // span, the table's heading only the first.
  HistorySpan span = HistorySpanSince(command.filter.sinceUtc);
  // With --svg the chart takes the place of the table, and success prints nothing.
  if (!command.svgPath.empty()) {
    std::string svg = HistorySvgChart(stats, span.firstDay, span.lastDay);
    if (!PlatFileWriteAtomic(command.svgPath.c_str(), svg.data(), svg.size())) {
      return Refused("cannot write " + command.svgPath + ": " +
                     std::strerror(static_cast<int>(PlatLastError())));
    }
    return 0;
  }
  PrintStats(stats, HistoryDayText(span.firstDay));
  return 0;
}
