// The memory file: one whole text file held in memory as a growable block of
// bytes with a current position, read and edited in the manner of the standard
// stream functions, and written back to its file.
//
// Each list of the program is one MemFile. Failures set the process-wide
// merrno (0 none, 12 out of memory, 22 invalid argument, else the errno of the
// failing file operation). Results are 0 for success and -1 for failure unless
// noted (kMemFailed); mseek gives 1 for failure (kFlagFailed, base/result.h). mopen and mcreate refuse a path of more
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
  // Who and what the content is, for what is kept beside it (the lists'
  // index): serial is given at creation and never reused in the run, so a
  // new file at a freed one's address is told apart; edits counts the
  // calls that changed the content (insert, put, write, delete, append).
  uint64_t serial;
  uint32_t edits;
};

extern int merrno;

// Loads the whole regular file at path, bytes as they are (no line-end
// translation): position 0, modified 0. nullptr on failure (merrno 2 for a
// missing file, EFBIG for one too large for a 32-bit length).
MemFile* mopen(const char* path);
// Loads the file at its path again, in place, for a file changed on disk:
// the content becomes the file's bytes as mopen reads them, position 0,
// modified 0, and the serial a new one (edits 0), so what is kept beside
// the content sees another file. 0; -1 with merrno as mopen's and the file
// unchanged.
int mreload(MemFile* file);
// A new empty file bound to path (nullptr: to none). With a path, modified is
// 1, so the first write-back creates the file even while it is empty.
MemFile* mcreate(const char* path);
// Writes back as mflush does (not at all with discard, giving 0), then frees
// the file whatever that gave; the handle is gone either way. -1 for nullptr.
int mclose(MemFile* file, int append, int discard);
// 0 when the content is on disk, without touching it when modified is 0; -1
// with no path bound or when the write failed (modified stays 1). append adds
// the content at the end of the file; else the file is replaced atomically.
int mflush(MemFile* file, int append);
// 0, or 1 (not -1) with merrno 22 and the position kept for a target outside
// 0..length or another origin. Origin 2 counts back: offset 1 is the last byte.
int mseek(MemFile* file, int32_t offset, int origin);  // 0 start, 1 current, 2 end
int32_t mtell(const MemFile* file);  // the position; 0 for nullptr
// 0 with the next line, without its line end, in destination; -1 at the end of
// the content (merrno 0). A line ends at a run of CR and LF in any mix, which is
// skipped whole, blank lines with it; at the start of such a run the line is
// empty. A line of count or more characters comes in pieces of count - 1, the
// next piece on the next call; count must be 2 or more to get past a byte.
int mgets(char* destination, int count, MemFile* file);
// Inserts text at the position as one line ending CR LF (its own trailing CRs
// and LFs dropped); the position ends after it. An empty text changes
// nothing. -1 with merrno 12 and the content unchanged when memory runs out.
int minsert(const char* text, MemFile* file);
int mgeterrno();  // merrno, left as it is
// Adds the whole file at path after the content, bytes as they are; position
// and modified do not change. -1 on failure, the content unchanged.
int mappend(MemFile* file, const char* path);
// As minsert, but over the bytes at the position instead of in front of
// them; the length grows when the line runs past the end.
int mputs(const char* text, MemFile* file);
// The number of whole items of size bytes copied from the position (at most
// count), the position past them; 0 with merrno 22 for a size or count below 1.
int mread(char* destination, int size, int count, MemFile* file);
// Writes size x count bytes over the content at the position, growing the
// length past the end: count; 0 with merrno 22 for a size or count below 1;
// -1 with merrno 12 when memory runs out.
int mwrite(const char* source, int size, int count, MemFile* file);
// Removes count bytes at the position (all that follow when fewer remain); the
// position stays. 0; -1 with merrno 22 for a negative count.
int mdelete(MemFile* file, int32_t count);
// Removes the line at the position and the whole run of line ends after it;
// the position stays, at the start of the next line. -1 at the end of content.
int mdelline(MemFile* file);
int32_t mlength(const MemFile* file);     // 0 for nullptr
uint32_t mmodified(const MemFile* file);  // 0 for nullptr
const char* mpath(const MemFile* file);   // "" for nullptr
// Binds path, cut to 259 characters, and sets modified; nothing for nullptr.
void msetpath(MemFile* file, const char* path);
void mclearmodified(MemFile* file);  // modified 0; nothing for nullptr

// Test seam: out of memory on demand. When set to n > 0, the memory file's
// allocations (records, blocks, line copies) count it down and the n-th one
// from now fails as if memory ran out; 0, the default, never fails. Tests only.
extern int mfailalloc;
