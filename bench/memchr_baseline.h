// The floor every list benchmark is measured against: one memchr over a
// list's whole text for a byte it never holds, so the bytes are read once at
// memory speed, the least any scan of them can cost.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <utility>

#include "lists/memfile.h"

inline void MemchrPassOver(benchmark::State& state, const MemFile* list) {
  const char* begin = list->buffer;
  size_t length = static_cast<size_t>(list->length);
  for (auto _ : state) {
    const void* hit = std::memchr(begin, '\0', length);
    benchmark::DoNotOptimize(std::as_const(hit));
    if (hit) {
      state.SkipWithError("the list's text holds a NUL");
      break;
    }
  }
}
