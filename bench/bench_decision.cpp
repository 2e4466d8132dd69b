// The screening decision for one call over a blocked-numbers list of 100,000
// exact entries and 10,000 ranges (ranges sorted among the exact ones as list
// editing puts them), against one plain memchr pass over the same bytes; and
// what the lists' index behind the lookups costs: the lookup of a number
// under the last range, building the index at load (and its heap per entry),
// and keeping it in step with an insertion and a removal.
//
// The call rings: its number is on no list, so every lookup the decision makes
// (friends, blocked names, blocked numbers) finds nothing and nothing is
// logged; a line-by-line scan would read every list to its end for it.
// Run with scripts/bench core --benchmark_filter=Decision; bench/README.md
// has the figures and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/session.h"
#include "base/call_record.h"
#include "index_memory.h"
#include "lists/list_files.h"
#include "lists/list_index.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "memchr_baseline.h"
#include "screening/screen_call.h"
#include "support/temp_dir.h"

namespace {

// The session these cases screen with (each benchmark file has its own).
Session session{};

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

// Opened afresh at the start of each case here.
bool Loaded(benchmark::State& state) {
  static LoadedLists lists;
  CloseLists(session);
  UseDataFolder(session, lists.dir.path());
  OpenLists(session);
  if (!session.app.blockedNumbers || session.blockedNumberCount == 0 || !session.app.friends) {
    state.SkipWithError("the lists did not load");
    return false;
  }
  return true;
}

// A number between the exact entries, under no range (its sixth digit is 0).
const char kAbsent[] = "8888800001";
// A number under the last range of the file and no exact entry: the first
// five digits of the last exact entry, then 9, as the ranges are made.
std::string UnderLastRange() { return ExactAt(kExact - 1).substr(0, 5) + "98765"; }

void BM_DecisionRinging(benchmark::State& state) {
  if (!Loaded(state)) return;
  CallRecord record{};
  std::snprintf(record.date, sizeof record.date, "0321");
  std::snprintf(record.time, sizeof record.time, "1405");
  std::snprintf(record.name, sizeof record.name, "SMITH JOHN");
  std::snprintf(record.number, sizeof record.number, "%s", kAbsent);
  for (auto _ : state) {
    int result = ScreenCall(session, &record, 888);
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
  MemchrPassOver(state, session.app.blockedNumbers);
}

// The blocked-numbers lookup of a number that only the file's last range
// covers: the index's answer, then the line read back for its name.
void BM_DecisionLastRange(benchmark::State& state) {
  if (!Loaded(state)) return;
  const std::string number = UnderLastRange();
  char name[64];
  for (auto _ : state) {
    int found = IsBlockedNumber(session, number.c_str(), name);
    benchmark::DoNotOptimize(std::as_const(found));
    if (found != 1 || std::strncmp(name, "RANGE ", 6) != 0) {
      state.SkipWithError("the last range did not answer");
      break;
    }
  }
}

// The index built from the loaded list, as OpenLists builds it, with its heap
// per entry line as a counter.
void BM_DecisionIndexBuild(benchmark::State& state) {
  if (!Loaded(state)) return;
  for (auto _ : state) ListIndexBuild(session.app.blockedNumbers, LIST_INDEX_NUMBERS);
  state.counters["bytes_per_entry"] =
      IndexBytesPerLine(session.app.blockedNumbers, LIST_INDEX_NUMBERS, kExact + kRanges);
  char name[64];
  if (IsBlockedNumber(session, UnderLastRange().c_str(), name) != 1) {
    state.SkipWithError("the index built does not answer");
  }
}

// One entry inserted in the middle of the list and removed again, by the
// memory file's own calls; with tell set, each change is told to the index,
// which is kept in step. Without, the same two changes alone, for the part
// of the time that is the memory file moving the bytes after them.
void BM_DecisionInsertRemove(benchmark::State& state, bool tell) {
  if (!Loaded(state)) return;
  MemFile* list = session.app.blockedNumbers;
  const int32_t middle = [list] {
    mseek(list, list->length / 2, 0);
    char line[kListLineRead];
    mgets(line, kListLineRead, list);  // to the next line's start
    return mtell(list);
  }();
  const int32_t length = mlength(list);
  for (auto _ : state) {
    mseek(list, middle, 0);
    if (minsert("8888800001  03/21/24  INSERTED", list) != 0) {
      state.SkipWithError("minsert failed");
      break;
    }
    const int32_t grown = mlength(list);
    if (tell) ListIndexInserted(list, middle, grown - length);
    mseek(list, middle, 0);
    mdelline(list);
    if (tell) ListIndexRemoved(list, middle, grown - mlength(list));
  }
  char name[64];
  if (tell && IsBlockedNumber(session, UnderLastRange().c_str(), name) != 1) {
    state.SkipWithError("the index kept in step does not answer");
  }
}

}  // namespace

BENCHMARK(BM_DecisionRinging)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecisionMemchr)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecisionLastRange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecisionIndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecisionInsertRemove, told, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecisionInsertRemove, memfile_only, false)->Unit(benchmark::kMicrosecond);
