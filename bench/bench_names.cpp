// The blocked-names lookup over 10,000 name patterns (a third each containing,
// beginning with and ending with a word), against the same lookup over 10,000
// exact names of the same lengths and one plain memchr pass over the bytes.
//
// The name looked up is on neither list: the cost of a caller who rings,
// for whom a line-by-line scan reads each list to its end. Run with
// scripts/bench core --benchmark_filter=Names; bench/README.md has the
// figures.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/session.h"
#include "index_memory.h"
#include "lists/list_files.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "memchr_baseline.h"
#include "support/temp_dir.h"

namespace {

// The session the lookups read (each benchmark file has its own).
Session session{};

constexpr int kLines = 10000;

// Line i of a list, ascending as list editing keeps it. As patterns the word
// is starred at one end or both; as exact names it carries letters there
// instead, so both lists hold the same number of bytes.
std::string NameLine(int i, bool pattern) {
  char word[32];
  std::snprintf(word, sizeof word, "SPAMMER %05d", i);
  const char* before = i % 3 == 2 ? "" : (pattern ? "*" : "A");
  const char* after = i % 3 == 1 ? "" : (pattern ? "*" : "Z");
  return std::string(before) + word + after + "\r\n";
}

struct NamesFolder {
  TempDir dir;
  explicit NamesFolder(bool pattern) {
    std::string bytes;
    for (int i = 0; i < kLines; i++) bytes += NameLine(i, pattern);
    WriteFileBytes(dir.File(kBlockedNamesFileName), bytes);
  }
};

// Opened afresh, the exact names or the patterns, at the start of each case
// here.
bool Loaded(benchmark::State& state, bool pattern) {
  static NamesFolder patterns(true);
  static NamesFolder exact(false);
  CloseLists(session);
  UseDataFolder(session, (pattern ? patterns : exact).dir.path());
  OpenLists(session);
  if (!session.app.blockedNames || session.blockedNameCount == 0) {
    state.SkipWithError("the blocked-names list did not load");
    return false;
  }
  return true;
}

// Callers' names that no line covers: they hold none of the words. The long
// one (63 characters, the most a call's name has) is tried at every place a
// core of the patterns' length fits.
const char kRinging[] = "SMITH JOHN";
const char kRingingLong[] = "SMITH JOHN AND FAMILY OF THE LONG STREET IN THE OLD TOWN CENTRE";

void BM_NamesLookup(benchmark::State& state, bool pattern, const char* ringing) {
  if (!Loaded(state, pattern)) return;
  for (auto _ : state) {
    int found = IsBlockedName(session, ringing);
    benchmark::DoNotOptimize(std::as_const(found));
    if (found != 0) {
      state.SkipWithError("IsBlockedName gave the wrong answer");
      break;
    }
  }
  if (pattern && IsBlockedName(session, "BIG SPAMMER 00000 CO") != 1) {
    state.SkipWithError("a contains pattern did not match");
  }
  state.counters["bytes_per_line"] =
      IndexBytesPerLine(session.app.blockedNames, LIST_INDEX_NAMES, kLines);
}

// One memchr over the whole names buffer for a byte the text never holds.
void BM_NamesMemchr(benchmark::State& state) {
  if (!Loaded(state, true)) return;
  MemchrPassOver(state, session.app.blockedNames);
}

}  // namespace

BENCHMARK_CAPTURE(BM_NamesLookup, patterns, true, kRinging)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamesLookup, exact, false, kRinging)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NamesLookup, patterns_long_name, true, kRingingLong)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NamesMemchr)->Unit(benchmark::kMicrosecond);
