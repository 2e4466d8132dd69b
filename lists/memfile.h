// The memory file: one whole text file held in memory as a growable block of
// bytes with a current position, read and edited in the manner of the standard
// stream functions, and written back to its file.
//
// Each list of the program is one MemFile. Failures set the process-wide
// merrno (0 none, 12 out of memory, 22 invalid argument, else the errno of the
// failing file operation). Results are 0 for success and -1 for failure unless
// noted; mseek gives 1 for failure. mopen and mcreate refuse a path of more
// than 259 characters (merrno 22); mopen loads regular files only.
//
// Threads: none of its own. merrno and every MemFile are used on the UI thread
// only (start-up, the tick, menu commands, shutdown).
//
// A write-back without the append flag replaces the file atomically (temporary
// file, flush, rename): a crash or full disk leaves the old file or the new
// one. A write-back that fails keeps modified at 1, so a later one tries again.
#pragma once

#include <cstdint>

struct MemFile {
  char* buffer;      // content: the first length bytes; not NUL-terminated
  int32_t capacity;  // block size, a positive multiple of 4096
  int32_t length;    // content bytes, 0..capacity
  int32_t position;  // next read or write, 0..length
  uint32_t modified; // 1 when content or path changed since load / write-back
  char path[260];    // bound file; empty: none
};

extern int merrno;

MemFile* mopen(const char* path);
MemFile* mcreate(const char* path);  // path may be nullptr
int mclose(MemFile* file, int append, int discard);
int mflush(MemFile* file, int append);
int mseek(MemFile* file, int32_t offset, int origin);  // 0 start, 1 current, 2 end
int32_t mtell(const MemFile* file);
int mgets(char* destination, int count, MemFile* file);
int minsert(const char* text, MemFile* file);
int mgeterrno();
int mappend(MemFile* file, const char* path);
int mputs(const char* text, MemFile* file);
int mread(void* destination, int size, int count, MemFile* file);
int mwrite(const void* source, int size, int count, MemFile* file);
int mdelete(MemFile* file, int32_t count);
int mdelline(MemFile* file);
int32_t mlength(const MemFile* file);
uint32_t mmodified(const MemFile* file);
const char* mpath(const MemFile* file);
void msetpath(MemFile* file, const char* path);
void mclearmodified(MemFile* file);

// Test seam: out of memory on demand. When set to n > 0, the memory file's
// allocations (records, blocks, line copies) count it down and the n-th one
// from now fails as if memory ran out; 0, the default, never fails. Tests only.
extern int mfailalloc;
