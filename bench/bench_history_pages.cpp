// The call history's table at a million calls: the page the window reads
// first, one after a scroll to the far end (the oldest calls), and filtered
// ones, each the query HistoryPages makes (keyset paging: the rows older
// than the oldest held). Run with scripts/bench core
// --benchmark_filter=HistoryPage; bench/README.md has the figures.
#include <benchmark/benchmark.h>

#include <string>

#include "history/history.h"
#include "history/history_pages.h"
#include "support/history_fixture.h"
#include "support/temp_dir.h"

namespace {

constexpr int kCalls = 1000000;
constexpr int kPage = 200;  // kHistoryPageRows of the window's model
constexpr long long kNow = 1797355800;

// Made once for all the benchmarks of a run: writing it takes seconds.
const std::string& MillionCalls() {
  static TempDir dir;
  static std::string path = [] {
    std::string file = dir.File(kHistoryFileName);
    std::string why = WriteHistory(file, GeneratedHistory(kCalls, 1000, kNow, 0));
    if (!why.empty()) std::fprintf(stderr, "%s\n", why.c_str());
    return file;
  }();
  return path;
}

// A page of filter read from a reader already open, beforeId 0 for the
// newest page.
void Page(benchmark::State& state, HistoryFilter filter, long long beforeId) {
  HistoryReader reader;
  if (!reader.Open(MillionCalls())) {
    state.SkipWithError(reader.Error().c_str());
    return;
  }
  filter.beforeId = beforeId;
  filter.limit = kPage;
  size_t rows = 0;
  for (auto _ : state) {
    rows = reader.Query(filter).size();
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
}

void BM_HistoryPageNewest(benchmark::State& state) { Page(state, {}, 0); }
void BM_HistoryPageOldest(benchmark::State& state) { Page(state, {}, kPage + 1); }
void BM_HistoryPageBlockedOldest(benchmark::State& state) {
  HistoryFilter filter;
  filter.outcome = HISTORY_BLOCKED;
  Page(state, filter, 100000);
}
void BM_HistoryPageTextNewest(benchmark::State& state) {
  HistoryFilter filter;
  filter.text = "cleaning";
  Page(state, filter, 0);
}
// A text no call holds: the whole history is read for an empty page, the
// worst a filter box can ask.
void BM_HistoryPageTextNowhere(benchmark::State& state) {
  HistoryFilter filter;
  filter.text = "no such caller";
  Page(state, filter, 0);
}

// The window's first look: open, the newest page, as the model does it.
void BM_HistoryPageOpenAndFirst(benchmark::State& state) {
  MillionCalls();
  for (auto _ : state) {
    HistoryPages pages;
    pages.Open(MillionCalls());
    pages.SetFilter({});
    benchmark::DoNotOptimize(pages.FetchMore(kPage));
  }
}

// The statistics window's figures over 30 and 365 days.
void BM_HistoryPageStatistics(benchmark::State& state) {
  HistoryReader reader;
  if (!reader.Open(MillionCalls())) {
    state.SkipWithError(reader.Error().c_str());
    return;
  }
  HistoryFilter filter;
  filter.sinceUtc = kNow - state.range(0) * 86400;
  for (auto _ : state) benchmark::DoNotOptimize(reader.Statistics(filter).total);
}

}  // namespace

BENCHMARK(BM_HistoryPageOpenAndFirst)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPageNewest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPageOldest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPageBlockedOldest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPageTextNewest)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HistoryPageTextNowhere)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryPageStatistics)->Arg(30)->Arg(365)->Unit(benchmark::kMillisecond);
