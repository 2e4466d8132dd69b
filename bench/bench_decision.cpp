// The screening decision for one call over a blocked-numbers list of 100,000
// exact entries and 10,000 ranges (ranges sorted among the exact ones as list
// editing puts them), against one plain memchr pass over the same bytes.
//
// The call rings: its number is on no list, so every lookup the decision makes
// (friends, blocked names, blocked numbers) reads its list to the end and
// nothing is logged. A call covered by the last range in the file costs the
// same scan plus the log line, so the ringing call is the cost to watch.
// Run with scripts/bench core --benchmark_filter=Decision; bench/README.md
// has the figures and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/app_context.h"
#include "base/call_record.h"
#include "lists/list_files.h"
#include "lists/memfile.h"
#include "memchr_baseline.h"
#include "screening/screen_call.h"
#include "support/temp_dir.h"

namespace {

constexpr int kExact = 100000;
constexpr int kRanges = 10000;

// Exact entry i: ten digits from 2000000000 up. Range j: the same numbers'
// first six digits, then four '?', spread over the exact ones.
std::string ExactAt(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%010lld", 2000000000LL + static_cast<long long>(i) * 7919);
  return text;
}

struct LoadedLists {
  TempDir dir;
  LoadedLists() {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(kExact + kRanges) * 40);
    char line[80];
    const int exactPerRange = kExact / kRanges;
    for (int i = 0; i < kExact; i++) {
      std::snprintf(line, sizeof line, "%s  03/21/24  CALLER %06d\r\n", ExactAt(i).c_str(), i);
      bytes += line;
      if (i % exactPerRange == exactPerRange - 1) {
        // After the exact entries it shares its first digits with, as '?'
        // sorts after the digits. A prefix that ends in 9 keeps the ranges
        // apart from the absent number below.
        std::snprintf(line, sizeof line, "%.5s9????  03/21/24  RANGE %05d\r\n",
                      ExactAt(i).c_str(), i / exactPerRange);
        bytes += line;
      }
    }
    WriteFileBytes(dir.File(kBlockedNumbersFileName), bytes);
    WriteFileBytes(dir.File(kFriendsFileName), "9995550000  03/21/24  FRIEND\r\n");
    WriteFileBytes(dir.File(kBlockedNamesFileName), "SOMEONE ELSE\r\n");
  }
};

// The lookups' benchmarks keep lists of their own open: these are opened
// afresh (the others closed) at the start of each case here.
bool Loaded(benchmark::State& state) {
  static LoadedLists lists;
  CloseLists();
  UseDataFolder(lists.dir.path());
  OpenLists();
  if (!gApp.blockedNumbers || blockedNumberCount == 0 || !gApp.friends) {
    state.SkipWithError("the lists did not load");
    return false;
  }
  return true;
}

// A number between the exact entries, under no range (its sixth digit is 0).
const char kAbsent[] = "8888800001";

void BM_DecisionRinging(benchmark::State& state) {
  if (!Loaded(state)) return;
  CallRecord record{};
  std::snprintf(record.date, sizeof record.date, "0321");
  std::snprintf(record.time, sizeof record.time, "1405");
  std::snprintf(record.name, sizeof record.name, "SMITH JOHN");
  std::snprintf(record.number, sizeof record.number, "%s", kAbsent);
  for (auto _ : state) {
    int result = ScreenCall(&record, 888);
    benchmark::DoNotOptimize(std::as_const(result));
    if (result != SCREEN_RING) {
      state.SkipWithError("the call did not ring");
      break;
    }
  }
}

// One memchr over the whole blocked-numbers buffer for a byte the text never
// holds: the bytes read once at memory speed, the least any scan of them costs.
void BM_DecisionMemchr(benchmark::State& state) {
  if (!Loaded(state)) return;
  MemchrPassOver(state, gApp.blockedNumbers);
}

}  // namespace

BENCHMARK(BM_DecisionRinging)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecisionMemchr)->Unit(benchmark::kMicrosecond);
