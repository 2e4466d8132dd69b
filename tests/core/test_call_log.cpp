/*
 * Checks how a call record becomes one fixed-column text line, and how a background writer appends
 * such lines to the call log file and shows them in the list view. The writer tests start it with
 * CallLogInit and hand over records with CallLogPost. Since the writer works on its own thread,
 * they then poll the file, the list or the program log, or join the writer with CallLogTerm before
 * reading. Further tests take away disk space and expect calls to be kept in order up to a bound.
 * The last one makes the steps of start-up fail in turn.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/app_context.h"
#include "calllog/call_log.h"
#include "platform/clock.h"
#include "platform/mutex.h"
#include "platform/syscalls.h"
#include "support/disk_faults.h"
#include "support/lists_fixture.h"
#include "support/small_disk.h"
#include "support/stderr_capture.h"

namespace {

// snprintf cuts a text that is too long for its field and still terminates it, so a record built
// here has a terminator in all four texts. The test of unterminated fields therefore fills its
// record by hand.
CallRecord Call(const char* number, const char* date, const char* time, const char* name) {
  CallRecord record;
  std::memset(&record, 0, sizeof record);
  std::snprintf(record.number, sizeof record.number, "%s", number);
  std::snprintf(record.date, sizeof record.date, "%s", date);
  std::snprintf(record.time, sizeof record.time, "%s", time);
  std::snprintf(record.name, sizeof record.name, "%s", name);
  return record;
}

std::string Format(const CallRecord& record, const char* today = "03/21/24") {
  char line[109];
  // The '#' filling makes a missing terminator visible: the stray characters would turn up in the
  // returned string, where a buffer that happened to hold zeros would hide the mistake.
  std::memset(line, '#', sizeof line);
  FormatCallLogLine(&record, today, line);
  // strnlen stops at the end of the buffer, so even a line without a terminator is not read past
  // its 109 bytes.
  return std::string(line, strnlen(line, sizeof line));
}

TEST(CallLogLine, ColumnsAreFixedAndTheLineEndsAfterTheName) {
  // The number is padded to 26 columns, then come the date and two blanks, the time and two
  // blanks, and the name. The record holds month and day without a year, so the last two digits of
  // today supply it: "1231" with today "01/01/31" gives 12/31/31.
  struct Case {
    const char* what;
    CallRecord record;
    const char* today;
    std::string line;
  } cases[] = {
      {"the example", Call("4165551234", "0321", "1405", "SMITH JOHN"), "03/21/24",
       "4165551234" + std::string(16, ' ') + "03/21/24  14:05  SMITH JOHN"},
      {"no name", Call("4165551234", "0321", "1405", ""), "03/21/24",
       "4165551234" + std::string(16, ' ') + "03/21/24  14:05  "},
      {"the year is today's", Call("4165551234", "1231", "2359", "X"), "01/01/31",
       "4165551234" + std::string(16, ' ') + "12/31/31  23:59  X"},
      {"23-character number", Call(std::string(23, '9').c_str(), "0321", "1405", "X"), "03/21/24",
       std::string(23, '9') + "   03/21/24  14:05  X"},
      {"empty number", Call("", "0321", "1405", "X"), "03/21/24",
       std::string(26, ' ') + "03/21/24  14:05  X"},
      {"63-character name", Call("4165551234", "0321", "1405", std::string(63, 'N').c_str()), "03/21/24",
       "4165551234" + std::string(16, ' ') + "03/21/24  14:05  " + std::string(63, 'N')},
      {"only four date and time characters", Call("4165551234", "032199", "140599", "X"), "03/21/24",
       "4165551234" + std::string(16, ' ') + "03/21/24  14:05  X"},
      {"percent signs", Call("4165551234", "0321", "1405", "%s%n%d"), "03/21/24",
       "4165551234" + std::string(16, ' ') + "03/21/24  14:05  %s%n%d"},
      // A short date or time ends the line at its terminator.
      {"date of one character", Call("4165551234", "3", "1405", "X"), "03/21/24",
       "4165551234" + std::string(16, ' ') + "3"},
      {"empty date", Call("4165551234", "", "1405", "X"), "03/21/24", "4165551234" + std::string(16, ' ')},
      {"date of three characters", Call("4165551234", "032", "1405", "X"), "03/21/24",
       "4165551234" + std::string(16, ' ') + "03/2"},
      {"time of two characters", Call("4165551234", "0321", "14", "X"), "03/21/24",
       "4165551234" + std::string(16, ' ') + "03/21/24  14:"},
      {"empty time", Call("4165551234", "0321", "", "X"), "03/21/24",
       "4165551234" + std::string(16, ' ') + "03/21/24  "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.record, c.today), c.line) << c.what;
  }
  // 26 columns of number, 8 of date, 2 blanks, 5 of time and 2 blanks make 43; the ten letters of
  // SMITH JOHN bring it to 53, and a 63-character name to 106.
  EXPECT_EQ(Format(cases[0].record).size(), 53u);
  EXPECT_EQ(Format(cases[1].record).size(), 43u);
  EXPECT_EQ(Format(cases[5].record).size(), 106u);
}

TEST(CallLogLine, UnterminatedFieldsStayWithinTheLine) {
  CallRecord record;
  // No field has a terminator now, so the formatter has to stop at the field widths. 23 characters
  // of number, 3 blanks, 17 for date and time with their blanks, and 63 of name give 106 again.
  std::memset(&record, 'A', sizeof record);
  std::string line = Format(record);
  EXPECT_EQ(line.size(), 106u);
  EXPECT_EQ(line.substr(0, 23), std::string(23, 'A'));
  EXPECT_EQ(line.substr(23, 3), "   ");
}

// The thread ids of this process.
std::set<std::string> Tasks() {
  // Linux lists the threads of a process as entries of this folder, named by thread id. If it
  // can't be opened the set comes back empty.
  std::set<std::string> tasks;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return tasks;
  while (dirent* entry = readdir(dir)) {
    // Skips the "." and ".." entries, which are not threads.
    if (entry->d_name[0] != '.') tasks.insert(entry->d_name);
  }
  closedir(dir);
  return tasks;
}

class CallLogWriter : public ListsTest {
 protected:
  void TearDown() override {
    // The writer is joined before the base fixture tears down, so no thread is still writing or
    // adding list lines by then. A test that has already stopped it loses nothing, as a second
    // CallLogTerm is allowed.
    CallLogTerm();
    ListsTest::TearDown();
  }
  std::string CallLog() const { return Read("call_log.txt"); }
  // The writer appends in the background; wait until lines are there.
  std::string CallLogWhenLines(size_t lines) const {
    // Polls for at most about 5 seconds (500 times 10 ms). When the time is up the file is
    // returned as it stands, so the caller's comparison fails and shows what was really there.
    for (int i = 0; i < 500; i++) {
      std::string log = CallLog();
      size_t count = 0;
      for (char c : log) count += c == '\n';
      if (count >= lines) return log;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return CallLog();
  }
  // Waits on the fixture's own ui. Tests that install another front end have to poll that one
  // themselves.
  std::vector<std::string> LinesWhen(size_t count) {
    for (int i = 0; i < 500 && ui.Lines().size() < count; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ui.Lines();
  }
  // The program log's texts once one of them is text (the writer logs after
  // it has written).
  std::vector<std::string> LogTextsWhen(const std::string& text) const {
    // The text must match a whole log entry, not a part of one. After about 5 seconds the entries
    // are returned without it, and the caller's checks report the difference.
    for (int i = 0; i < 500; i++) {
      std::vector<std::string> texts = LogTexts();
      for (const std::string& t : texts) {
        if (t == text) return texts;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return LogTexts();
  }
};

// Holds as long as the clock stands in 2024, since the year of a written line comes from the clock
// and not from the record.
const std::string kExample = "4165551234" + std::string(16, ' ') + "03/21/24  14:05  SMITH JOHN";

TEST_F(CallLogWriter, ThePostedCallIsAppendedWithCrLfAndShownInTheList) {
  // A line that is already there shows that the writer appends and does not start the file afresh.
  Write("call_log.txt", "earlier line\r\n");
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  CallRecord record = Call("4165551234", "0321", "1405", "SMITH JOHN");
  CallLogPost(&record);
  EXPECT_EQ(CallLogWhenLines(2), "earlier line\r\n" + kExample + "\r\n");
  EXPECT_EQ(LinesWhen(1), std::vector<std::string>{kExample});

  // The year is the clock's at the time of writing.
  PlatClockPin(1924992000);  // 1 January 2031
  // The same record goes in again and its month and day stay 03/21; the year alone moves from 24
  // to 31. The clock could be moved safely because the wait above had already seen the first line
  // in the file.
  CallLogPost(&record);
  EXPECT_EQ(CallLogWhenLines(3), "earlier line\r\n" + kExample + "\r\n" + "4165551234" +
                                     std::string(16, ' ') + "03/21/31  14:05  SMITH JOHN\r\n");
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CallLogWriter, CallsPostedOneAfterAnotherAreAllWrittenInOrder) {
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  std::string expected;
  for (int i = 0; i < 5; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "41655500%02d", i);
    CallRecord record = Call(number, "0321", "1405", "");
    CallLogPost(&record);
    expected += number + std::string(16, ' ') + "03/21/24  14:05  \r\n";
    // Waiting for the line before the next post means the posts here don't compete with one
    // another. The burst test further down covers posts that do.
    ASSERT_EQ(CallLogWhenLines(static_cast<size_t>(i) + 1), expected);
  }
}

TEST_F(CallLogWriter, UnopenableCallLogLosesThatLineOnlyAndShowsNothing) {
  // A folder in the file's place cannot be opened for appending.
  ASSERT_EQ(mkdir(dir.File("call_log.txt").c_str(), 0755), 0);
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  CallRecord first = Call("9055550000", "0321", "1405", "LOST");
  CallLogPost(&first);
  // A fixed wait, as neither the file nor the list will show a sign to poll for. Removing the
  // folder too soon could let the first call be written after all.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(ui.Lines().empty());

  ASSERT_EQ(rmdir(dir.File("call_log.txt").c_str()), 0);
  CallRecord second = Call("4165551234", "0321", "1405", "SMITH JOHN");
  CallLogPost(&second);
  // One line and no more: the first call was given up. This differs from a full disk, where the
  // later tests expect calls to be kept and written afterwards.
  EXPECT_EQ(CallLogWhenLines(1), kExample + "\r\n");
  EXPECT_EQ(LinesWhen(1), std::vector<std::string>{kExample});
  EXPECT_TRUE(ui.boxes.empty());
}

TEST_F(CallLogWriter, TermJoinsTheWriterAndIsSafeTwiceAndBeforeInit) {
  CallLogTerm();  // never started
  std::set<std::string> before = Tasks();
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  // A sanitizer may start a helper thread of its own with the first thread.
  std::set<std::string> running = Tasks();
  ASSERT_GT(running.size(), before.size());
  CallLogTerm();
  std::set<std::string> after = Tasks();
  // Exactly one thread fewer, the writer. A sanitizer's helper counts in both sets and so does not
  // disturb the sum.
  EXPECT_EQ(after.size(), running.size() - 1);
  // The count alone would not tell which thread ended, so the threads that existed before the
  // start are looked up by id.
  for (const std::string& task : before) EXPECT_TRUE(after.count(task)) << task;
  CallLogTerm();

  // A post after the writer is gone goes nowhere, harmlessly.
  CallRecord record = Call("4165551234", "0321", "1405", "X");
  CallLogPost(&record);
  // The absence of a file can't be polled for, so a stray write is given 100 ms to appear.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(FileExists(dir.File("call_log.txt")));

  // And the writer can be started again.
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  CallLogPost(&record);
  // 43 columns up to the name, one letter of name and the CR LF: 46 bytes. A larger size would
  // mean the post made without a writer had been kept.
  EXPECT_EQ(CallLogWhenLines(1).size(), 46u);
}

TEST_F(CallLogWriter, TheWriterRunsOneStepBelowTheProgram) {
  errno = 0;
  // On Linux the nice value belongs to the thread, so asking with a thread id gives that thread's
  // own value.
  int mine = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
  // 19 is the highest nice value, so one step below it could not be seen.
  if (mine >= 19) GTEST_SKIP() << "already at the lowest priority";
  std::set<std::string> before = Tasks();
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  // The writer lowers itself as it starts; give it the moment. Any other new
  // thread (a sanitizer's) keeps the program's priority.
  int lowered = 0;
  for (int i = 0; i < 200 && lowered == 0; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    for (const std::string& task : Tasks()) {
      if (before.count(task)) continue;
      // getpriority may return -1 as a real nice value, so errno has to be cleared first and
      // tested afterwards. That also passes over a thread that ended after it was listed.
      errno = 0;
      int theirs = getpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(task)));
      // A higher nice value is a lower priority: with the program at 0 the writer has to be at 1.
      if (errno == 0 && theirs == mine + 1) lowered++;
    }
  }
  EXPECT_EQ(lowered, 1);
}

// A list view that holds the writer inside ListAddLine until released.
class GatedUi : public RecordingFrontEnd {
 public:
  void ListAddLine(const char* text) override {
    // The line is recorded before the gate, so it is in Lines() even while the writer is held.
    RecordingFrontEnd::ListAddLine(text);
    std::unique_lock<std::mutex> hold(gateMutex);
    entered = true;
    changed.notify_all();
    // Waiting releases gateMutex, which lets WaitEntered and Open get in. Once open is set it
    // stays set, so later lines pass without stopping.
    changed.wait(hold, [this] { return open; });
  }
  void WaitEntered() {
    std::unique_lock<std::mutex> hold(gateMutex);
    changed.wait(hold, [this] { return entered; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(gateMutex);
    open = true;
    changed.notify_all();
  }
  // Guards entered and open. Both directions share one condition variable, so the waits test their
  // flag and a notification sent before the wait began is not missed.
  std::mutex gateMutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;
};

TEST_F(CallLogWriter, PostWaitsAtMostFiveSecondsForABusyWriter) {
  GatedUi gated;
  // Has to come before the post, or the writer would show the line in the ordinary view and
  // WaitEntered would hang.
  SetFrontEnd(&gated);
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  CallRecord first = Call("4165551234", "0321", "1405", "SMITH JOHN");
  CallLogPost(&first);
  gated.WaitEntered();  // the writer now holds the slot's mutex

  CallRecord second = Call("9055550000", "0321", "1405", "TOO LATE");
  auto start = std::chrono::steady_clock::now();
  CallLogPost(&second);
  auto waited = std::chrono::steady_clock::now() - start;
  // Opened before the checks and before CallLogTerm, since joining a writer that is still held at
  // the gate would not return.
  gated.Open();
  EXPECT_GE(waited, std::chrono::milliseconds(4900));
  EXPECT_LT(waited, std::chrono::milliseconds(9000));

  // Gives the second call time to turn up in the file if the post had wrongly left it behind for
  // the writer.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(CallLog(), kExample + "\r\n");
  // The writer has to be gone before the view is swapped: gated is a local of this test and is
  // destroyed before TearDown runs.
  CallLogTerm();
  SetFrontEnd(&ui);
  EXPECT_EQ(gated.Lines(), std::vector<std::string>{kExample});
}

TEST_F(CallLogWriter, CallsPostedFasterThanTheWriterAreAllWrittenInOrder) {
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  const size_t posts = 300;
  std::string expected;
  std::vector<std::string> lines;
  for (size_t i = 0; i < posts; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "416555%04zu", i);
    CallRecord record = Call(number, "0321", "1405", "BURST");
    // No wait between posts. A record overwritten before the writer had taken it would be missing
    // from the file, and one taken twice would appear double.
    CallLogPost(&record);
    lines.push_back(number + std::string(16, ' ') + "03/21/24  14:05  BURST");
    expected += lines.back() + "\r\n";
  }
  EXPECT_EQ(CallLogWhenLines(posts), expected);
  EXPECT_EQ(LinesWhen(posts), lines);
}

TEST_F(CallLogWriter, CallsStillWaitingAtShutdownAreWrittenBeforeTheWriterEnds) {
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  std::string expected;
  for (int i = 0; i < 10; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "905555%04d", i);
    CallRecord record = Call(number, "0321", "1405", "");
    CallLogPost(&record);
    expected += number + std::string(16, ' ') + "03/21/24  14:05  \r\n";
  }
  CallLogTerm();
  // Read at once without polling: CallLogTerm has joined the writer, so whatever it was going to
  // write is there.
  EXPECT_EQ(CallLog(), expected);
}

// --- A call log that runs out of room ------------------------------------------

// The call of number as its list line and its file line.
std::string Shown(int i) {
  // Number and name must be built just as PostCall builds them, or the expected lines won't match.
  // Call 9 has the number 9055550109, call 41 has 9055550141.
  char number[16];
  std::snprintf(number, sizeof number, "90555501%02d", i);
  return number + std::string(16, ' ') + "03/21/24  14:05  CALLER " + std::to_string(i);
}
void PostCall(int i) {
  char number[16];
  std::snprintf(number, sizeof number, "90555501%02d", i);
  CallRecord record = Call(number, "0321", "1405", ("CALLER " + std::to_string(i)).c_str());
  CallLogPost(&record);
}
// Both ends are included, so FileLines(9, 41) is 33 lines.
std::string FileLines(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; i++) lines += Shown(i) + "\r\n";
  return lines;
}
std::vector<std::string> ShownLines(int from, int to) {
  std::vector<std::string> lines;
  for (int i = from; i <= to; i++) lines.push_back(Shown(i));
  return lines;
}
// Compares whole entries, so " written again; 8 calls were lost" does not count as " written
// again".
size_t Count(const std::vector<std::string>& texts, const std::string& text) {
  size_t n = 0;
  for (const std::string& t : texts) n += t == text;
  return n;
}

TEST_F(CallLogWriter, CallsTheFileRefusesAreKeptAndWrittenInOrderOnceThereIsRoom) {
  // The line of call 2 is 53 bytes with its CR LF, so room for 20 breaks off inside the number
  // column. The first two cases fail while writing, the third while opening, and all three must
  // end the same way.
  struct Case {
    const char* what;
    void (*fail)();
  } cases[] = {
      {"a write that stops short", [] { disk_faults::SetRoom(20); }},
      {"no room at all", [] { disk_faults::SetRoom(0); }},
      {"no room to make the file", [] { disk_faults::RefuseOpen(ENOSPC); }},
  };
  std::string path = dir.File("call_log.txt");
  const std::string failing =
      "Error writing " + path + ", errno = 28; calls wait until it can be written";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both files start over in each case, so the counts of log entries below belong to this case
    // alone.
    Write("call_log.txt", "earlier line\r\n");
    Write("vexor_log.txt", "");
    RecordingFrontEnd view;
    SetFrontEnd(&view);
    disk_faults::Install("/call_log.txt");
    ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
    PostCall(1);
    // Call 1 must be in the file before the fault is set, so that the trouble begins with call 2.
    ASSERT_EQ(CallLogWhenLines(2), "earlier line\r\n" + FileLines(1, 1));

    c.fail();
    for (int i = 2; i <= 4; i++) PostCall(i);
    // Each call shows at once, though not a byte of its line is in the file.
    for (int i = 0; i < 500 && view.Lines().size() < 4; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(view.Lines(), ShownLines(1, 4));
    EXPECT_EQ(CallLog(), "earlier line\r\n" + FileLines(1, 1));
    std::vector<std::string> texts = LogTextsWhen(failing);
    EXPECT_EQ(Count(texts, failing), 1u);  // once, not once per call

    // Both faults are lifted, whichever of them the case had set.
    disk_faults::SetRoom(-1);
    disk_faults::RefuseOpen(0);
    PostCall(5);
    // The kept calls 2 to 4 must come before call 5, though call 5 was posted when there was room
    // again.
    EXPECT_EQ(CallLogWhenLines(6), "earlier line\r\n" + FileLines(1, 5));
    texts = LogTextsWhen(path + " written again");
    EXPECT_EQ(Count(texts, failing), 1u);
    EXPECT_EQ(Count(texts, path + " written again"), 1u);
    // The writer is stopped before the system calls and the front end are put back, because it
    // uses both and view ends with this pass of the loop.
    CallLogTerm();
    PlatSysReset();
    SetFrontEnd(&ui);
    EXPECT_EQ(view.Lines(), ShownLines(1, 5));  // shown once each
    EXPECT_TRUE(view.boxes.empty());
  }
}

TEST_F(CallLogWriter, PastTheBoundTheOldestKeptCallsGoAndTheLogSaysHowMany) {
  std::string path = dir.File("call_log.txt");
  disk_faults::Install("/call_log.txt");
  disk_faults::SetRoom(0);
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  for (int i = 1; i <= 40; i++) PostCall(i);
  // Waits until the writer has dealt with all 40 calls while there is no room. Giving room back
  // earlier would leave fewer calls dropped.
  ASSERT_EQ(LinesWhen(40).size(), 40u);
  disk_faults::SetRoom(-1);
  PostCall(41);
  // Thirty-two calls wait at most: the eight oldest were dropped.
  EXPECT_EQ(CallLogWhenLines(33), FileLines(9, 41));
  std::vector<std::string> texts = LogTextsWhen(path + " written again; 8 calls were lost");
  // The whole log is compared: the failure and the passing of the bound are told once each, not
  // again for each of the eight dropped calls.
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "Error writing " + path + ", errno = 28; calls wait until it can be written",
                       path + ": more than 32 calls wait, the oldest are dropped",
                       path + " written again; 8 calls were lost"}));
}

TEST_F(CallLogWriter, KeptCallsGetALastTryAtTheStopAndWhatIsLeftIsNamed) {
  struct Case {
    const char* what;
    bool roomAtTheStop;
  } cases[] = {{"room again before the stop", true}, {"still full at the stop", false}};
  std::string path = dir.File("call_log.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("call_log.txt", "");
    Write("vexor_log.txt", "");
    RecordingFrontEnd view;
    SetFrontEnd(&view);
    disk_faults::Install("/call_log.txt");
    disk_faults::SetRoom(0);
    ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
    PostCall(1);
    PostCall(2);
    // Both calls must have reached the writer while the file was refusing them, so that they are
    // kept calls when the stop comes.
    for (int i = 0; i < 500 && view.Lines().size() < 2; i++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (c.roomAtTheStop) disk_faults::SetRoom(-1);
    // Set up just before the stop, so it catches what CallLogTerm causes to be printed.
    StderrCapture standardError;
    CallLogTerm();
    PlatSysReset();
    SetFrontEnd(&ui);
    std::vector<std::string> texts = LogTexts();
    ASSERT_FALSE(texts.empty());
    if (c.roomAtTheStop) {
      EXPECT_EQ(CallLog(), FileLines(1, 2));
      EXPECT_EQ(texts.back(), path + " written again");
      EXPECT_EQ(standardError.Text(), "");
    } else {
      EXPECT_EQ(CallLog(), "");
      std::string lost = "2 calls could not be written to " + path;
      EXPECT_EQ(texts.back(), lost);
      // The loss is named on standard error as well as in the program log, in the same words
      // behind the program's name.
      EXPECT_EQ(standardError.Lines(), std::vector<std::string>{"Vexor: " + lost});
    }
  }
}

TEST_F(CallLogWriter, OnARealFullDiskNoLineIsTornAndNoCallLost) {
  SmallDisk disk(dir.File("disk"), 64);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
  UseDataFolder(session, disk.Folder());
  // Room for 20 bytes of the next call's line, and the program log's own.
  std::string earlier = TextLeavingRoom(1, 20);
  WriteFileBytes(disk.File("call_log.txt"), earlier);
  WriteFileBytes(disk.File("vexor_log.txt"), "");
  // The program log shares the full disk, so its space is set aside before Fill. Without it the
  // message awaited below could not be written.
  ASSERT_TRUE(disk.Reserve(disk.File("vexor_log.txt"), 16 * 1024));
  disk.Fill();
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  for (int i = 1; i <= 3; i++) PostCall(i);
  ASSERT_EQ(LinesWhen(3).size(), 3u);
  std::string failing = "Error writing " + disk.File("call_log.txt") +
                        ", errno = 28; calls wait until it can be written";
  for (int i = 0; i < 500 && ReadFileBytes(disk.File("vexor_log.txt")).find(failing) == std::string::npos; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_NE(ReadFileBytes(disk.File("vexor_log.txt")).find(failing), std::string::npos);
  // The 20 free bytes must not hold the start of a line: the file is byte for byte what it was.
  EXPECT_EQ(ReadFileBytes(disk.File("call_log.txt")), earlier);

  disk.Free();
  PostCall(4);
  // No polling needed here: the stop writes what still waits and joins the writer before the file
  // is read.
  CallLogTerm();
  EXPECT_EQ(ReadFileBytes(disk.File("call_log.txt")), earlier + FileLines(1, 4));
}

// --- Start-up failures -----------------------------------------------------------

int FailingEventfd(unsigned, int) {
  // EMFILE is 24 on Linux, the rc expected in the message.
  errno = EMFILE;
  return -1;
}
// pthread_create returns its error and does not set errno, so the fake does likewise; EAGAIN is 11
// on Linux.
int FailingCreate(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) { return EAGAIN; }

TEST_F(CallLogWriter, EachStartUpFailureIsLoggedAndBoxedAndLeavesNothingBehind) {
  struct Case {
    const char* text;
    void (*inject)();
  } cases[] = {
      {"CallLogInit: CreateEvent error, rc 24", [] { PlatSys().eventfd = FailingEventfd; }},
      {"CallLogInit: CreateMutex error, rc 12", [] { PlatMutexFaultsRef().createFails = 12; }},
      {"CallLogInit: CreateThread error, rc 11", [] { PlatSys().pthread_create = FailingCreate; }},
  };
  std::set<std::string> before = Tasks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ui.boxes.clear();
    c.inject();
    EXPECT_EQ(CallLogInit(session.app.dataFolder), 0);
    // Both kinds of fault are cleared after each case, so the next one meets its own failure and
    // no other.
    PlatSysReset();
    PlatMutexFaultsRef() = PlatMutexFaults{};

    ASSERT_EQ(ui.boxes.size(), 1u);
    EXPECT_EQ(ui.boxes[0].text, c.text);
    EXPECT_EQ(ui.boxes[0].title, "Vexor");
    EXPECT_EQ(ui.boxes[0].icon, BOX_ICON_ERROR);
    EXPECT_EQ(LogTexts().back(), c.text);
    EXPECT_TRUE(ui.Lines().empty());  // level 1: not in the list

    CallRecord record = Call("4165551234", "0321", "1405", "X");
    // After a failed start, posting and stopping twice must do nothing, just as when the writer
    // was never started.
    CallLogPost(&record);
    CallLogTerm();
    CallLogTerm();
    // Compares the ids and not just their number, so a thread left behind by a failed start would
    // show.
    EXPECT_EQ(Tasks(), before);
  }
  // Nothing half made stays in the way of a later start.
  ASSERT_EQ(CallLogInit(session.app.dataFolder), 1);
  CallRecord record = Call("4165551234", "0321", "1405", "SMITH JOHN");
  CallLogPost(&record);
  // Exactly one line, so none of the calls named X posted after the failed starts was held back
  // and written now.
  EXPECT_EQ(CallLogWhenLines(1), kExample + "\r\n");
}

}  // namespace
