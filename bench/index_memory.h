// The heap an index of a loaded list takes, measured rather than estimated:
// glibc's count of bytes in use, before and after the list's index is built
// afresh (the old one dropped first), divided by the list's entry lines.
#pragma once

#include <malloc.h>

#include "lists/list_index.h"
#include "lists/memfile.h"

inline double IndexBytesPerLine(MemFile* list, ListIndexKind kind, int lines) {
  ListIndexDrop(list);
  size_t before = mallinfo2().uordblks;
  ListIndexBuild(list, kind);
  size_t after = mallinfo2().uordblks;
  return lines > 0 ? static_cast<double>(after - before) / lines : 0.0;
}
