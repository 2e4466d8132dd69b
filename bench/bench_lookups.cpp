// The blocked-number lookup over a 100,000-entry list, loaded from a data
// folder the way the program loads it, against plain scans of the same bytes:
// the floor any line-by-line lookup of this list could reach.
//
// Each case looks up a number found on the first line, in the middle, on the
// last line, or not at all. scripts/bench lookups prints the ratios.
//
// Results are kept alive through the read-only DoNotOptimize: g++ under the
// address sanitizer reads a wrong value back after the read-write form's
// "+m,r" operand, and the answers here are checked after it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/session.h"
#include "lists/list_files.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "support/temp_dir.h"

namespace {

// The session the lookups read (each benchmark file has its own).
Session session{};

constexpr int kEntries = 100000;

// The number on line i: ten digits, ascending with i as list editing keeps
// the file, none of them a substring of another line's text.
std::string NumberAt(int i) {
  char text[16];
  std::snprintf(text, sizeof text, "%010lld", 2000000000LL + static_cast<long long>(i) * 7919);
  return text;
}

const std::string kAbsent = "9999999999";

// One data folder with the list, opened by the program's own list loader for
// the whole run; closed (and the folder removed) at exit.
struct LoadedList {
  TempDir dir;
  LoadedList() {
    std::string bytes;
    bytes.reserve(static_cast<size_t>(kEntries) * 40);
    char line[80];
    for (int i = 0; i < kEntries; i++) {
      std::snprintf(line, sizeof line, "%s  03/21/24  CALLER %06d\r\n", NumberAt(i).c_str(), i);
      bytes += line;
    }
    WriteFileBytes(dir.File("block_numbers.txt"), bytes);
    UseDataFolder(session, dir.path());
    OpenLists(session);
  }
  ~LoadedList() { CloseLists(session); }
};

const LoadedList& List() {
  static LoadedList list;
  return list;
}

// Where the wanted number is: first line, middle line, last line, nowhere.
enum { kStart, kMiddle, kEnd, kAbsentCase };

std::string Wanted(int where) {
  switch (where) {
    case kStart: return NumberAt(0);
    case kMiddle: return NumberAt(kEntries / 2);
    case kEnd: return NumberAt(kEntries - 1);
    default: return kAbsent;
  }
}

bool Loaded(benchmark::State& state) {
  List();
  if (!session.app.blockedNumbers || session.blockedNumberCount == 0) {
    state.SkipWithError("the blocked-numbers list did not load");
    return false;
  }
  return true;
}

void BM_IsBlockedNumber(benchmark::State& state, int where) {
  if (!Loaded(state)) return;
  std::string number = Wanted(where);
  int expected = where == kAbsentCase ? 0 : 1;
  char name[64];
  for (auto _ : state) {
    int found = IsBlockedNumber(session, number.c_str(), name);
    benchmark::DoNotOptimize(std::as_const(found));
    if (found != expected) {
      state.SkipWithError("IsBlockedNumber gave the wrong answer");
      break;
    }
  }
}

// The same bytes walked a line at a time with memchr, comparing the ten
// characters at each line start: what the lookup does, minus its line copies.
void BM_MemchrLines(benchmark::State& state, int where) {
  if (!Loaded(state)) return;
  std::string number = Wanted(where);
  const char* begin = session.app.blockedNumbers->buffer;
  const char* end = begin + session.app.blockedNumbers->length;
  bool expected = where != kAbsentCase;
  for (auto _ : state) {
    bool found = false;
    for (const char* line = begin; line < end;) {
      if (end - line >= 10 && std::memcmp(line, number.data(), 10) == 0) {
        found = true;
        break;
      }
      const char* next = static_cast<const char*>(std::memchr(line, '\n', end - line));
      if (!next) break;
      line = next + 1;
    }
    benchmark::DoNotOptimize(std::as_const(found));
    if (found != expected) {
      state.SkipWithError("the memchr scan gave the wrong answer");
      break;
    }
  }
}

// The number searched for as bytes anywhere in the buffer: no line structure
// at all, the fastest a scan of this list can be.
void BM_Memmem(benchmark::State& state, int where) {
  if (!Loaded(state)) return;
  std::string number = Wanted(where);
  const char* begin = session.app.blockedNumbers->buffer;
  size_t length = static_cast<size_t>(session.app.blockedNumbers->length);
  bool expected = where != kAbsentCase;
  for (auto _ : state) {
    bool found = memmem(begin, length, number.data(), number.size()) != nullptr;
    benchmark::DoNotOptimize(std::as_const(found));
    if (found != expected) {
      state.SkipWithError("memmem gave the wrong answer");
      break;
    }
  }
}

}  // namespace

#define VEXOR_LOOKUP_CASES(fn)                                           \
  BENCHMARK_CAPTURE(fn, start, kStart)->Unit(benchmark::kMicrosecond);   \
  BENCHMARK_CAPTURE(fn, middle, kMiddle)->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(fn, end, kEnd)->Unit(benchmark::kMicrosecond);       \
  BENCHMARK_CAPTURE(fn, absent, kAbsentCase)->Unit(benchmark::kMicrosecond)

VEXOR_LOOKUP_CASES(BM_IsBlockedNumber);
VEXOR_LOOKUP_CASES(BM_MemchrLines);
VEXOR_LOOKUP_CASES(BM_Memmem);
