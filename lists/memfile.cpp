#include "lists/memfile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/error.h"
#include "platform/file.h"

int merrno = 0;
int mfailalloc = 0;

namespace {

constexpr int64_t kBlockStep = 4096;
// The largest capacity a signed 32-bit field can hold in steps of 4096; a
// content that needs more cannot be held.
constexpr int64_t kMaxCapacity = (INT32_MAX / kBlockStep) * kBlockStep;
constexpr size_t kPathMax = sizeof(MemFile::path) - 1;  // 259 characters

void* MemAlloc(size_t size) {
  if (mfailalloc > 0 && --mfailalloc == 0) return nullptr;
  return std::calloc(1, size);
}

// The reason of a failed file operation. A failure must never read as "no
// error", so a call that left errno at 0 reports EIO.
int FileError() {
  int code = static_cast<int>(PlatLastError());
  return code != 0 ? code : EIO;
}

// Serials of the files made in this run; atomic only so that a test making
// files on two threads stays well defined.
std::atomic<uint64_t> lastSerial{0};

int IsLineEnd(char c) { return c == '\r' || c == '\n'; }

// First multiple of 4096 strictly greater than n; 0 when that is beyond a
// 32-bit capacity.
int64_t CapacityFor(int64_t n) {
  int64_t capacity = (n / kBlockStep + 1) * kBlockStep;
  return capacity <= kMaxCapacity ? capacity : 0;
}

// Makes room for n content bytes. On failure merrno is 12 and the file is
// exactly as it was.
int mgrow(MemFile* file, int64_t n) {
  if (n <= file->capacity) return 0;
  int64_t capacity = CapacityFor(n);
  char* block = capacity > 0 ? static_cast<char*>(MemAlloc(static_cast<size_t>(capacity))) : nullptr;
  if (!block) {
    merrno = ENOMEM;
    return -1;
  }
  if (file->length > 0) std::memcpy(block, file->buffer, static_cast<size_t>(file->length));
  // List content (numbers, names) is not left lying in freed memory.
  std::memset(file->buffer, 0, static_cast<size_t>(file->length));
  std::free(file->buffer);
  file->buffer = block;
  file->capacity = static_cast<int32_t>(capacity);
  return 0;
}

// The CR LF line copy of text, heap-allocated (the caller frees it); nullptr
// for an empty text or when memory runs out. *size receives its length.
char* mlinedup(const char* text, int64_t* size) {
  size_t n = std::strlen(text);
  if (n == 0) return nullptr;
  char* line = static_cast<char*>(MemAlloc(n + 3));
  if (!line) return nullptr;
  std::memcpy(line, text, n);
  while (n > 0 && IsLineEnd(line[n - 1])) n--;
  line[n++] = '\r';
  line[n++] = '\n';
  line[n] = '\0';
  *size = static_cast<int64_t>(n);
  return line;
}

// The CR LF line copy of text (the caller frees it), with the capacity grown
// to hold `from` bytes of content plus the line; nullptr with merrno 12 and
// the file unchanged when memory runs out.
char* LineWithRoom(MemFile* file, const char* text, int64_t from, int64_t* size) {
  char* line = mlinedup(text, size);
  if (!line) {
    merrno = ENOMEM;
    return nullptr;
  }
  if (mgrow(file, from + *size) != 0) {
    std::free(line);
    return nullptr;
  }
  return line;
}

// The start of a line's write, minsert's or mputs's: the line copy of text
// with room for it beside the content that stays (all of it when the line is
// inserted at the position, only what comes before the position when the
// line goes over what follows), or nullptr with *result the call's: 0 for no
// text, -1 for no file (EINVAL) or no memory.
char* LineToWrite(MemFile* file, const char* text, bool inserting, int64_t* size, int* result) {
  merrno = 0;
  *result = 0;
  if (!file) {
    merrno = EINVAL;
    *result = -1;
    return nullptr;
  }
  if (!text || text[0] == '\0') return nullptr;
  char* line = LineWithRoom(file, text, inserting ? file->length : file->position, size);
  if (!line) *result = -1;
  return line;
}

// After a line went in: changed, for the write-back and for the lists' index.
void LineWritten(MemFile* file) {
  file->modified = 1;
  file->edits++;
}

// A new record with an empty block of capacity bytes; nullptr (merrno 12)
// when memory runs out.
MemFile* NewFile(int64_t capacity) {
  MemFile* file = static_cast<MemFile*>(MemAlloc(sizeof(MemFile)));
  if (!file) {
    merrno = ENOMEM;
    return nullptr;
  }
  file->buffer = static_cast<char*>(MemAlloc(static_cast<size_t>(capacity)));
  if (!file->buffer) {
    std::free(file);
    merrno = ENOMEM;
    return nullptr;
  }
  file->capacity = static_cast<int32_t>(capacity);
  file->serial = lastSerial.fetch_add(1, std::memory_order_relaxed) + 1;
  return file;
}

void FreeFile(MemFile* file) {
  std::memset(file->buffer, 0, static_cast<size_t>(file->length));
  std::free(file->buffer);
  std::free(file);
}

// Opens path for reading and measures it. Only regular files qualify: opening
// a FIFO would wait for a writer forever, and a folder reads nothing useful.
// On failure merrno holds the reason and nothing is left open.
PlatFile* OpenForLoad(const char* path, int64_t* size) {
  if (PlatFileSize(path) < 0) {
    merrno = FileError();
    return nullptr;
  }
  PlatFile* in = PlatFileOpen(path, PLAT_OPEN_READ);
  if (!in) {
    merrno = FileError();
    return nullptr;
  }
  long long measured = PlatFileSizeOf(in);
  if (measured < 0) {
    merrno = FileError();
    PlatFileClose(in);
    return nullptr;
  }
  if (measured >= kMaxCapacity) {
    merrno = EFBIG;
    PlatFileClose(in);
    return nullptr;
  }
  *size = measured;
  return in;
}

int ValidPath(const char* path) { return path && std::strlen(path) <= kPathMax; }

}  // namespace

MemFile* mopen(const char* path) {
  merrno = 0;
  if (!ValidPath(path)) {
    merrno = EINVAL;
    return nullptr;
  }
  int64_t size = 0;
  PlatFile* in = OpenForLoad(path, &size);
  if (!in) return nullptr;
  MemFile* file = NewFile(CapacityFor(size));
  if (!file) {
    PlatFileClose(in);
    return nullptr;
  }
  std::snprintf(file->path, sizeof file->path, "%s", path);
  long long got = 0;
  if (size > 0) {
    got = PlatFileRead(in, file->buffer, static_cast<size_t>(size));
    if (got < 0) {
      merrno = FileError();
      PlatFileClose(in);
      FreeFile(file);
      return nullptr;
    }
  }
  PlatFileClose(in);
  // A file that shrank since it was measured holds only what was read.
  file->length = static_cast<int32_t>(got);
  return file;
}

int mreload(MemFile* file) {
  if (!file) {
    merrno = EINVAL;
    return -1;
  }
  MemFile* fresh = mopen(file->path);
  if (!fresh) return -1;
  std::swap(file->buffer, fresh->buffer);
  std::swap(file->capacity, fresh->capacity);
  std::swap(file->length, fresh->length);
  file->position = 0;
  file->modified = 0;
  file->serial = fresh->serial;
  file->edits = fresh->edits;
  FreeFile(fresh);  // with the old content
  return 0;
}

MemFile* mcreate(const char* path) {
  merrno = 0;
  if (path && std::strlen(path) > kPathMax) {
    merrno = EINVAL;
    return nullptr;
  }
  MemFile* file = NewFile(kBlockStep);
  if (!file) return nullptr;
  if (path) {
    std::snprintf(file->path, sizeof file->path, "%s", path);
    file->modified = 1;
  }
  return file;
}

int mclose(MemFile* file, int append, int discard) {
  if (!file) return -1;
  merrno = 0;
  int result = discard ? 0 : mflush(file, append);
  FreeFile(file);
  return result;
}

int mflush(MemFile* file, int append) {
  if (!file) return -1;
  merrno = 0;
  if (file->path[0] == '\0') return -1;
  if (!file->modified) return 0;
  size_t count = static_cast<size_t>(file->length);
  if (!append) {
    // Replaced whole or not at all; the old file survives any failure.
    if (!PlatFileWriteAtomic(file->path, file->buffer, count)) {
      merrno = FileError();
      return -1;
    }
    file->modified = 0;
    return 0;
  }
  PlatFile* out = PlatFileOpen(file->path, PLAT_OPEN_APPEND);
  if (!out) {
    merrno = FileError();
    return -1;
  }
  int result = 0;
  if (count > 0 && !PlatFileWrite(out, file->buffer, count)) {
    merrno = FileError();
    result = -1;
  }
  if (!PlatFileClose(out) && result == 0) {
    merrno = FileError();
    result = -1;
  }
  // Only content that is known to be on disk counts as written back.
  if (result == 0) file->modified = 0;
  return result;
}

int mseek(MemFile* file, int32_t offset, int origin) {
  merrno = 0;
  if (!file) {
    merrno = EINVAL;
    return 1;
  }
  int64_t target;
  switch (origin) {
    case 0: target = offset; break;
    case 1: target = static_cast<int64_t>(file->position) + offset; break;
    case 2: target = static_cast<int64_t>(file->length) - offset; break;
    default: merrno = EINVAL; return 1;
  }
  if (target < 0 || target > file->length) {
    merrno = EINVAL;
    return 1;
  }
  file->position = static_cast<int32_t>(target);
  return 0;
}

int32_t mtell(const MemFile* file) { return file ? file->position : 0; }

int mgets(char* destination, int count, MemFile* file) {
  merrno = 0;
  if (!destination || !file) {
    merrno = EINVAL;
    return -1;
  }
  if (count <= 0) return -1;
  if (file->position >= file->length) return -1;
  const char* p = file->buffer;
  int32_t end = file->position;
  while (end < file->length && !IsLineEnd(p[end])) end++;
  int32_t n = end - file->position;
  if (n >= count) n = count - 1;
  std::memcpy(destination, p + file->position, static_cast<size_t>(n));
  destination[n] = '\0';
  file->position += n;
  while (file->position < file->length && IsLineEnd(p[file->position])) file->position++;
  return 0;
}

int minsert(const char* text, MemFile* file) {
  int64_t size = 0;
  int result = 0;
  char* line = LineToWrite(file, text, /*inserting=*/true, &size, &result);
  if (!line) return result;
  char* at = file->buffer + file->position;
  if (file->position < file->length) {
    std::memmove(at + size, at, static_cast<size_t>(file->length - file->position));
  }
  std::memcpy(at, line, static_cast<size_t>(size));
  std::free(line);
  file->position += static_cast<int32_t>(size);
  file->length += static_cast<int32_t>(size);
  LineWritten(file);
  return 0;
}

int mgeterrno() { return merrno; }

int mappend(MemFile* file, const char* path) {
  merrno = 0;
  if (!file || !path) {
    merrno = EINVAL;
    return -1;
  }
  int64_t size = 0;
  PlatFile* in = OpenForLoad(path, &size);
  if (!in) return -1;
  if (mgrow(file, static_cast<int64_t>(file->length) + size) != 0) {
    PlatFileClose(in);
    return -1;
  }
  long long got = 0;
  if (size > 0) {
    got = PlatFileRead(in, file->buffer + file->length, static_cast<size_t>(size));
    if (got < 0) {
      merrno = FileError();
      PlatFileClose(in);
      return -1;
    }
  }
  PlatFileClose(in);
  file->length += static_cast<int32_t>(got);
  file->edits++;
  return 0;
}

int mputs(const char* text, MemFile* file) {
  int64_t size = 0;
  int result = 0;
  char* line = LineToWrite(file, text, /*inserting=*/false, &size, &result);
  if (!line) return result;
  std::memcpy(file->buffer + file->position, line, static_cast<size_t>(size));
  std::free(line);
  file->position += static_cast<int32_t>(size);
  if (file->position > file->length) file->length = file->position;
  LineWritten(file);
  return 0;
}

int mread(char* destination, int size, int count, MemFile* file) {
  merrno = 0;
  if (size <= 0 || count <= 0 || !destination || !file) {
    merrno = EINVAL;
    return 0;
  }
  int32_t available = file->length - file->position;
  if (available <= 0) return 0;
  int32_t items = available / size;
  if (items == 0) return 0;
  if (items > count) items = count;
  int32_t bytes = items * size;  // not above available
  std::memcpy(destination, file->buffer + file->position, static_cast<size_t>(bytes));
  file->position += bytes;
  return items;
}

int mwrite(const char* source, int size, int count, MemFile* file) {
  merrno = 0;
  if (size <= 0 || count <= 0 || !source || !file) {
    merrno = EINVAL;
    return 0;
  }
  int64_t n = static_cast<int64_t>(size) * count;
  if (mgrow(file, static_cast<int64_t>(file->position) + n) != 0) return -1;
  std::memcpy(file->buffer + file->position, source, static_cast<size_t>(n));
  file->position += static_cast<int32_t>(n);
  if (file->position > file->length) file->length = file->position;
  file->modified = 1;
  file->edits++;
  return count;
}

int mdelete(MemFile* file, int32_t count) {
  merrno = 0;
  // A negative count would move bytes from before the position.
  if (!file || count < 0) {
    merrno = EINVAL;
    return -1;
  }
  int32_t rest = file->length - file->position;
  if (count < rest) {
    char* at = file->buffer + file->position;
    std::memmove(at, at + count, static_cast<size_t>(rest - count));
    file->length -= count;
  } else {
    file->length = file->position;
  }
  file->modified = 1;
  file->edits++;
  return 0;
}

int mdelline(MemFile* file) {
  merrno = 0;
  if (!file) {
    merrno = EINVAL;
    return -1;
  }
  if (file->position >= file->length) return -1;
  const char* p = file->buffer;
  int32_t end = file->position;
  while (end < file->length && !IsLineEnd(p[end])) end++;
  while (end < file->length && IsLineEnd(p[end])) end++;
  char* at = file->buffer + file->position;
  std::memmove(at, file->buffer + end, static_cast<size_t>(file->length - end));
  file->length -= end - file->position;
  file->modified = 1;
  file->edits++;
  return 0;
}

int32_t mlength(const MemFile* file) { return file ? file->length : 0; }

uint32_t mmodified(const MemFile* file) { return file ? file->modified : 0; }

const char* mpath(const MemFile* file) { return file ? file->path : ""; }

void msetpath(MemFile* file, const char* path) {
  if (!file) return;
  // memmove: the path may be the file's own (msetpath(f, mpath(f))).
  size_t n = path ? strnlen(path, kPathMax) : 0;
  if (n > 0) std::memmove(file->path, path, n);
  file->path[n] = '\0';
  file->modified = 1;
}

void mclearmodified(MemFile* file) {
  if (file) file->modified = 0;
}
