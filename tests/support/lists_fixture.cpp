/*
 * Sets up a folder of list files, has the lists opened on it and reads back what the program left.
 * SetUp fixes the time zone, clock, data folder and front end before a test writes its files and
 * calls Open. Read and LogTexts take their text from disk, ListTexts from the recording front end.
 */
#include "support/lists_fixture.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "lists/list_files.h"
#include "lists/memfile.h"
#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/syscalls.h"

void ListsTest::SetUp() {
  setenv("TZ", "UTC", 1);
  tzset();
  PlatClockPin(1711029900);  // 21 March 2024, 14:05:00
  UseDataFolder(session, dir.path());
  SetFrontEnd(&ui);
}

void ListsTest::TearDown() {
  // Injected faults come off first: CloseLists writes changed lists back, and a failure still
  // armed could hit that write. The front end stays until the lists are closed.
  PlatSysReset();
  mfailalloc = 0;
  PlatMutexFaultsRef() = PlatMutexFaults{};
  CloseLists(session);
  SetFrontEnd(nullptr);
  PlatClockUnpin();
}

void ListsTest::Write(const std::string& name, const std::string& bytes) {
  WriteFileBytes(dir.File(name), bytes);
}

std::string ListsTest::Read(const std::string& name) const { return ReadFileBytes(dir.File(name)); }

void ListsTest::UseAreaCodes(const std::string& bytes) {
  Write("areacodes.txt", bytes);
  std::snprintf(session.app.areaCodePath, sizeof session.app.areaCodePath, "%s",
                dir.File("areacodes.txt").c_str());
}

void ListsTest::Open() { OpenLists(session); }

std::vector<std::string> ListsTest::LogTexts() const {
  std::vector<std::string> texts;
  std::string log = Read("vexor_log.txt");
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find("\r\n", start);
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(start, end - start);
    // The stamp takes 1 + 17 + 2 = 20 characters; a shorter line is kept whole.
    texts.push_back(line.size() >= 20 ? line.substr(20) : line);
    start = end + 2;
  }
  return texts;
}

std::vector<std::string> ListsTest::ListTexts() {
  std::vector<std::string> texts;
  for (const std::string& line : ui.Lines()) {
    texts.push_back(line.rfind("[", 0) == 0 && line.size() >= 11 ? line.substr(11) : line);
  }
  return texts;
}

std::string CallLine(const std::string& number, const std::string& date, const std::string& time,
                     const std::string& name) {
  std::string line = number;
  // A 10-digit number gets 16 blanks; one of 26 characters or more is not cut and moves the date
  // right.
  if (line.size() < 26) line.append(26 - line.size(), ' ');
  return line + date + "  " + time + "  " + name;
}

MemFile* MemFromBytes(const std::string& bytes) {
  MemFile* file = mcreate(nullptr);
  if (file && !bytes.empty()) mwrite(bytes.data(), 1, static_cast<int>(bytes.size()), file);
  mseek(file, 0, 0);
  mclearmodified(file);
  return file;
}
