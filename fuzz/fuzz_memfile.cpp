// Sequences of memory-file operations chosen by the input, on a MemFile and
// on a plain model of the same content (a string and a position) side by
// side. After every operation the two agree on content, position, length,
// capacity, the modified flag, the result and merrno; mgets writes exactly
// its line and terminator into a buffer of exactly count bytes (so ASan sees
// a byte written past it); an allocation made to fail leaves the file
// exactly as it was; and a write-back to a file of the private folder loads
// back (mopen) and appends (mappend) as the same bytes.

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "lists/memfile.h"
#include "platform/file.h"

namespace {

struct Model {
  std::string content;
  int32_t position = 0;
  int32_t capacity = 4096;
  uint32_t modified = 0;
};

bool LineEnd(char c) { return c == '\r' || c == '\n'; }

// Room for n content bytes, by the growth rule: the first multiple of 4096
// strictly greater than n, and only when n is beyond the capacity.
void Grow(Model& m, int64_t n) {
  if (n > m.capacity) m.capacity = static_cast<int32_t>((n / 4096 + 1) * 4096);
}

// The CR LF line copy of a text: its trailing CR and LF dropped, then CR LF.
std::string LineCopy(const std::string& text) {
  std::string line = text;
  while (!line.empty() && LineEnd(line.back())) line.pop_back();
  return line + "\r\n";
}

std::string ContentOf(const MemFile* file) { return std::string(file->buffer, file->length); }

void Agree(const MemFile* file, const Model& m, const char* after) {
  if (file->length != static_cast<int32_t>(m.content.size()) ||
      std::memcmp(file->buffer, m.content.data(), m.content.size()) != 0) {
    FuzzFail(std::string("content after ") + after + ": " + FuzzShow(ContentOf(file)) +
             ", the model has " + FuzzShow(m.content));
  }
  if (mtell(file) != m.position) FuzzFail(std::string("position after ") + after);
  FuzzCheck(mtell(file) >= 0 && mtell(file) <= mlength(file), "the position lies within the content");
  FuzzCheck(file->capacity > 0 && file->capacity % 4096 == 0 && file->length <= file->capacity,
            "the capacity is a positive multiple of 4096 that holds the content");
  if (file->capacity != m.capacity) FuzzFail(std::string("capacity after ") + after);
  if (mmodified(file) != m.modified) FuzzFail(std::string("modified flag after ") + after);
}

void Result(int got, int expected, int expectedErrno, const char* op) {
  if (got != expected) FuzzFail(std::string(op) + " gave the wrong result");
  if (merrno != expectedErrno) FuzzFail(std::string(op) + " left the wrong merrno");
}

enum Op {
  OP_GETS,
  OP_INSERT,
  OP_INSERT_MANY,
  OP_SEEK,
  OP_DELETE,
  OP_PUTS,
  OP_DELLINE,
  OP_WRITE,
  OP_READ,
  OP_FAIL_ALLOCATION,
  OP_CLEAR_MODIFIED,
  OP_WRITE_BACK,
  OP_APPEND_FILE,
  OP_LAST = OP_APPEND_FILE,
};

// A count for mgets: mostly what the program passes, sometimes anything.
int GetsCount(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return 128;
    case 1: return in.ConsumeIntegralInRange(1, 4);
    case 2: return in.ConsumeIntegralInRange(-2, 300);
    default: return in.ConsumeIntegral<int>();
  }
}

int32_t SomeOffset(FuzzedDataProvider& in, const Model& m) {
  switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: return in.ConsumeIntegralInRange<int32_t>(-2, static_cast<int32_t>(m.content.size()) + 2);
    case 1: return in.ConsumeIntegralInRange<int32_t>(-300, 300);
    default: return in.ConsumeIntegral<int32_t>();
  }
}

void DoGets(FuzzedDataProvider& in, MemFile* file, Model& m) {
  // The buffer holds exactly count bytes; larger counts than a line can use
  // are all alike, so they stay within what a buffer can hold.
  int count = GetsCount(in);
  if (count > 4096) count = 4096;
  size_t room = count > 0 ? static_cast<size_t>(count) : 1;
  std::unique_ptr<char[]> destination(new char[room]);
  std::memset(destination.get(), 0x5a, room);
  int got = mgets(destination.get(), count, file);

  int expected = -1;
  std::string line;
  if (count > 0 && m.position < static_cast<int32_t>(m.content.size())) {
    size_t end = m.position;
    while (end < m.content.size() && !LineEnd(m.content[end])) end++;
    size_t n = end - m.position;
    if (n >= static_cast<size_t>(count)) n = count - 1;
    line = m.content.substr(m.position, n);
    m.position += static_cast<int32_t>(n);
    while (m.position < static_cast<int32_t>(m.content.size()) && LineEnd(m.content[m.position])) {
      m.position++;
    }
    expected = 0;
  }
  Result(got, expected, 0, "mgets");
  if (expected == 0) {
    if (std::memcmp(destination.get(), line.data(), line.size()) != 0 ||
        destination[line.size()] != '\0') {
      FuzzFail("mgets gave " + FuzzShow(std::string(destination.get(), line.size())) +
               ", the model reads " + FuzzShow(line));
    }
    for (size_t i = line.size() + 1; i < room; i++) {
      FuzzCheck(destination[i] == 0x5a, "mgets writes nothing past its terminator");
    }
  }
}

void DoInsert(const std::string& text, MemFile* file, Model& m, bool mayFail) {
  Model before = m;
  int got = minsert(text.c_str(), file);
  if (mayFail && got == -1) {
    Result(got, -1, ENOMEM, "minsert out of memory");
    m = before;
    return;
  }
  std::string cut = text.c_str();
  if (!cut.empty()) {
    std::string line = LineCopy(cut);
    Grow(m, static_cast<int64_t>(m.content.size()) + line.size());
    m.content.insert(m.position, line);
    m.position += static_cast<int32_t>(line.size());
    m.modified = 1;
  }
  Result(got, 0, 0, "minsert");
}

void DoPuts(const std::string& text, MemFile* file, Model& m, bool mayFail) {
  Model before = m;
  int got = mputs(text.c_str(), file);
  if (mayFail && got == -1) {
    Result(got, -1, ENOMEM, "mputs out of memory");
    m = before;
    return;
  }
  std::string cut = text.c_str();
  if (!cut.empty()) {
    std::string line = LineCopy(cut);
    Grow(m, static_cast<int64_t>(m.position) + line.size());
    size_t end = m.position + line.size();
    if (end > m.content.size()) m.content.resize(end);
    m.content.replace(m.position, line.size(), line);
    m.position = static_cast<int32_t>(end);
    m.modified = 1;
  }
  Result(got, 0, 0, "mputs");
}

void DoSeek(FuzzedDataProvider& in, MemFile* file, Model& m) {
  int32_t offset = SomeOffset(in, m);
  int origin = in.ConsumeIntegralInRange(-1, 3);
  int got = mseek(file, offset, origin);
  int64_t target = -1;
  if (origin == 0) target = offset;
  if (origin == 1) target = static_cast<int64_t>(m.position) + offset;
  if (origin == 2) target = static_cast<int64_t>(m.content.size()) - offset;
  bool valid = origin >= 0 && origin <= 2 && target >= 0 &&
               target <= static_cast<int64_t>(m.content.size());
  if (valid) m.position = static_cast<int32_t>(target);
  Result(got, valid ? 0 : 1, valid ? 0 : EINVAL, "mseek");
}

void DoDelete(FuzzedDataProvider& in, MemFile* file, Model& m) {
  int32_t count = SomeOffset(in, m);
  int got = mdelete(file, count);
  if (count < 0) {
    Result(got, -1, EINVAL, "mdelete of a negative count");
    return;
  }
  m.content.erase(m.position, static_cast<size_t>(count));
  m.modified = 1;
  Result(got, 0, 0, "mdelete");
}

void DoDelline(MemFile* file, Model& m) {
  int got = mdelline(file);
  if (m.position >= static_cast<int32_t>(m.content.size())) {
    Result(got, -1, 0, "mdelline at the end");
    return;
  }
  size_t end = m.position;
  while (end < m.content.size() && !LineEnd(m.content[end])) end++;
  while (end < m.content.size() && LineEnd(m.content[end])) end++;
  m.content.erase(m.position, end - m.position);
  m.modified = 1;
  Result(got, 0, 0, "mdelline");
}

void DoWrite(FuzzedDataProvider& in, MemFile* file, Model& m, bool mayFail) {
  int size = in.ConsumeIntegralInRange(-1, 8);
  int count = in.ConsumeIntegralInRange(-1, 64);
  std::string bytes = in.ConsumeBytesAsString(size > 0 && count > 0 ? size * count : 0);
  bytes.resize(size > 0 && count > 0 ? static_cast<size_t>(size * count) : 0, '\n');
  Model before = m;
  int got = mwrite(bytes.data(), size, count, file);
  if (size <= 0 || count <= 0) {
    Result(got, 0, EINVAL, "mwrite of a bad size or count");
    return;
  }
  if (mayFail && got == -1) {
    Result(got, -1, ENOMEM, "mwrite out of memory");
    m = before;
    return;
  }
  Grow(m, static_cast<int64_t>(m.position) + bytes.size());
  size_t end = m.position + bytes.size();
  if (end > m.content.size()) m.content.resize(end);
  m.content.replace(m.position, bytes.size(), bytes);
  m.position = static_cast<int32_t>(end);
  m.modified = 1;
  Result(got, count, 0, "mwrite");
}

void DoRead(FuzzedDataProvider& in, MemFile* file, Model& m) {
  int size = in.ConsumeIntegralInRange(-1, 8);
  int count = in.ConsumeIntegralInRange(-1, 64);
  size_t room = size > 0 && count > 0 ? static_cast<size_t>(size * count) : 1;
  std::unique_ptr<char[]> destination(new char[room]);
  int got = mread(destination.get(), size, count, file);
  if (size <= 0 || count <= 0) {
    Result(got, 0, EINVAL, "mread of a bad size or count");
    return;
  }
  int32_t available = static_cast<int32_t>(m.content.size()) - m.position;
  int items = available / size;
  if (items > count) items = count;
  std::string expected = m.content.substr(m.position, static_cast<size_t>(items * size));
  m.position += items * size;
  Result(got, items, 0, "mread");
  FuzzCheck(std::memcmp(destination.get(), expected.data(), expected.size()) == 0,
            "mread copies the bytes at the position");
}

// Bound to a file of the private folder and written back: the file holds the
// content, and loads back as the same content with the capacity of a load.
void DoWriteBack(MemFile* file, Model& m) {
  const std::string path = FuzzPath("list.txt");
  msetpath(file, path.c_str());
  FuzzCheck(std::strcmp(mpath(file), path.c_str()) == 0, "msetpath binds the path");
  FuzzCheck(mmodified(file) == 1, "msetpath marks the file modified");
  Result(mflush(file, 0), 0, 0, "mflush");
  m.modified = 0;
  FuzzCheck(FuzzReadFile(path) == m.content, "the written-back file holds the content");

  // The load allocates; a failure made for the operations must not hit it.
  int pending = mfailalloc;
  mfailalloc = 0;
  MemFile* loaded = mopen(path.c_str());
  mfailalloc = pending;
  FuzzCheck(loaded != nullptr && merrno == 0, "mopen loads the written-back file");
  Model fresh;
  fresh.content = m.content;
  fresh.capacity = static_cast<int32_t>((m.content.size() / 4096 + 1) * 4096);
  Agree(loaded, fresh, "mopen");
  FuzzCheck(mclose(loaded, 0, 0) == 0, "closing an unmodified file gives 0");
}

// The written-back file (or nothing, before the first write-back) added at
// the end of the content, wherever the position is.
void DoAppendFile(MemFile* file, Model& m, bool mayFail) {
  const std::string path = FuzzPath("list.txt");
  std::string bytes = FuzzReadFile(path);
  Model before = m;
  int got = mappend(file, path.c_str());
  if (bytes.empty() && got == -1 && merrno == ENOENT) return;  // no file yet
  if (mayFail && got == -1) {
    Result(got, -1, ENOMEM, "mappend out of memory");
    m = before;
    return;
  }
  Grow(m, static_cast<int64_t>(m.content.size()) + bytes.size());
  m.content += bytes;
  Result(got, 0, 0, "mappend");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzSkipFsync();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  mfailalloc = 0;
  PlatFileDelete(FuzzPath("list.txt").c_str());

  // The file starts the way a list does: a file's bytes, read from the start.
  std::string initial = in.ConsumeRandomLengthString(8192);
  MemFile* file = mcreate(nullptr);
  FuzzCheck(file != nullptr, "mcreate gives a file");
  Model m;
  if (!initial.empty()) {
    FuzzCheck(mwrite(initial.data(), 1, static_cast<int>(initial.size()), file) ==
                  static_cast<int>(initial.size()),
              "mwrite takes the first content");
    m.content = initial;
    Grow(m, static_cast<int64_t>(initial.size()));
  }
  FuzzCheck(mseek(file, 0, 0) == 0, "mseek to the start");
  mclearmodified(file);
  Agree(file, m, "the start");

  // Content beyond this makes each input slow without reaching new code.
  constexpr size_t kContentMax = 24576;
  bool mayFail = false;
  int fileOps = 0;
  for (int steps = 0; steps < 256 && in.remaining_bytes() > 0; steps++) {
    Op op = static_cast<Op>(in.ConsumeIntegralInRange<int>(0, OP_LAST));
    bool full = m.content.size() > kContentMax;
    if (full && (op == OP_INSERT || op == OP_INSERT_MANY || op == OP_PUTS || op == OP_WRITE ||
                 op == OP_APPEND_FILE)) {
      op = OP_DELETE;
    }
    const char* name = "?";
    switch (op) {
      case OP_GETS:
        name = "mgets";
        DoGets(in, file, m);
        break;
      case OP_INSERT:
        name = "minsert";
        DoInsert(in.ConsumeRandomLengthString(300), file, m, mayFail);
        break;
      case OP_INSERT_MANY: {
        // Enough lines at once to make the block grow several times.
        name = "minsert repeated";
        std::string text = in.ConsumeRandomLengthString(300);
        int times = in.ConsumeIntegralInRange(1, 64);
        for (int i = 0; i < times; i++) DoInsert(text, file, m, mayFail);
        break;
      }
      case OP_SEEK:
        name = "mseek";
        DoSeek(in, file, m);
        break;
      case OP_DELETE:
        name = "mdelete";
        DoDelete(in, file, m);
        break;
      case OP_PUTS:
        name = "mputs";
        DoPuts(in.ConsumeRandomLengthString(300), file, m, mayFail);
        break;
      case OP_DELLINE:
        name = "mdelline";
        DoDelline(file, m);
        break;
      case OP_WRITE:
        name = "mwrite";
        DoWrite(in, file, m, mayFail);
        break;
      case OP_READ:
        name = "mread";
        DoRead(in, file, m);
        break;
      case OP_FAIL_ALLOCATION:
        // One of the next allocations fails; the operations that may then
        // fail must leave everything as it was.
        name = "an allocation made to fail";
        mfailalloc = in.ConsumeIntegralInRange(1, 3);
        mayFail = true;
        break;
      case OP_CLEAR_MODIFIED:
        name = "mclearmodified";
        mclearmodified(file);
        m.modified = 0;
        break;
      // File operations are slow beside the others; a few per input do.
      case OP_WRITE_BACK:
        name = "a write-back";
        if (fileOps++ < 2) DoWriteBack(file, m);
        break;
      case OP_APPEND_FILE:
        name = "mappend";
        if (fileOps++ < 2) DoAppendFile(file, m, mayFail);
        break;
    }
    Agree(file, m, name);
    if (op != OP_FAIL_ALLOCATION && mfailalloc == 0) mayFail = false;
  }
  mfailalloc = 0;

  // A scan as every list reader makes it reads the model's lines.
  FuzzCheck(mseek(file, 0, 0) == 0, "mseek to the start for the scan");
  m.position = 0;
  char line[128];
  int lines = 0;
  while (mgets(line, sizeof line, file) == 0) {
    FuzzCheck(std::memchr(line, 0, sizeof line) != nullptr, "a scanned line ends in its buffer");
    FuzzCheck(++lines <= static_cast<int>(m.content.size()), "a scan ends");
  }
  FuzzCheck(mtell(file) == mlength(file), "a scan ends at the end of the content");
  FuzzCheck(mclose(file, 0, 1) == 0, "a discarded close gives 0");
  return 0;
}
