// The per-line work of the receive thread and the tick: queueing a line and
// parsing it into a call.
#include <benchmark/benchmark.h>

#include <cstring>

#include "modem/line_queue.h"
#include "screening/caller_id.h"

static void BM_QueueAddGet(benchmark::State& state) {
  QueueInit();
  char buffer[kQueueLineMax + 1];
  for (auto _ : state) {
    QueAdd("NMBR = 4165551234");
    QueGet(buffer);
    benchmark::DoNotOptimize(buffer);
  }
  QueTerm();
}
BENCHMARK(BM_QueueAddGet);

static void BM_ParseCallerIdBlock(benchmark::State& state) {
  const char* lines[] = {"RING", "DATE = 0321", "TIME = 1405", "NMBR = 4165551234",
                         "NAME = SMITH JOHN"};
  for (auto _ : state) {
    CallRecord record;
    std::memset(&record, 0, sizeof record);
    for (const char* line : lines) benchmark::DoNotOptimize(ParseCallerIdLine(line, &record));
  }
}
BENCHMARK(BM_ParseCallerIdBlock);
