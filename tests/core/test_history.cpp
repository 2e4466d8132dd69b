/*
 * Runs call outcomes through the history's writer thread into an SQLite file and checks what a
 * reader gets back. A test fills a CallOutcome, hands it over with HistoryPost or PublishCall
 * after Start, and reads rows through a HistoryReader. Because writing happens on another thread,
 * a test must either call HistoryStop first or poll with RowsWhen or LogWhen. The fixture's folder
 * decides where the history lives, so a test that wants another disk changes it before Start. The
 * clock is pinned, which makes dates, set-aside names and day counts exact. The second fixture
 * loads six calls over three days and leaves a reader open for filters, paging, statistics and
 * pruning.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/call_events.h"
#include "history/history.h"
#include "platform/clock.h"
#include "support/lists_fixture.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace {

// Builds an outcome with a fixed modem date and time but a local date and time read from the
// platform clock. Texts longer than their field are cut by snprintf, still with a closing NUL.
CallOutcome Outcome(const char* number, const char* name, CallDecision decision, const char* reason,
                    bool answered = false, int rings = 1) {
  CallOutcome outcome;
  // Zeroes the fields that have no parameter here, so line is an empty text unless a test fills it
  // in afterwards.
  std::memset(&outcome, 0, sizeof outcome);
  std::snprintf(outcome.call.number, sizeof outcome.call.number, "%s", number);
  std::snprintf(outcome.call.name, sizeof outcome.call.name, "%s", name);
  std::snprintf(outcome.call.date, sizeof outcome.call.date, "0321");
  std::snprintf(outcome.call.time, sizeof outcome.call.time, "1405");
  outcome.decision = decision;
  std::snprintf(outcome.reason, sizeof outcome.reason, "%s", reason);
  outcome.answered = answered;
  outcome.rings = rings;
  // Reads the clock now, so a test that wants another moment must pin the clock before it calls
  // Outcome.
  PlatLocalDateTime(outcome.localDate, outcome.localTime);
  return outcome;
}

// Runs SQL on a connection of its own and returns the rows as text: columns joined by "|", a line
// end after each row, NULL as nothing. One value such as the journal mode comes back as "wal\n".
// The file is created if missing, which the set-aside cases use to make foreign databases.
std::string Exec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string result;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and that one has to be closed
    // too; closing a null one does nothing.
    sqlite3_close(db);
    return "cannot open";
  }
  sqlite3_exec(
      db, sql.c_str(),
      [](void* out, int columns, char** values, char**) {
        // The callback must be a plain C function pointer, so the lambda captures nothing and
        // reaches result through the void pointer.
        std::string* text = static_cast<std::string*>(out);
        for (int i = 0; i < columns; i++) *text += std::string(i ? "|" : "") + (values[i] ? values[i] : "");
        *text += "\n";
        // Anything but 0 would make sqlite3_exec stop after this row.
        return 0;
      },
      &result, nullptr);
  sqlite3_close(db);
  return result;
}

// Gives the permission bits alone, or -1 when stat fails, a value no real mode can equal, so a
// missing file fails the comparison.
int Mode(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return -1;
  // st_mode also carries the file type; without the mask a regular file would never compare equal
  // to 0600.
  return st.st_mode & 0777;
}

// Pinned to 21 March 2024 14:05:00 UTC by the fixture.
class History : public ListsTest {
 protected:
  // The slash at the end matters: Path and Start append file names directly to folder.
  void SetUp() override {
    ListsTest::SetUp();
    folder = dir.path() + "/";
  }
  // Stops the writer before the base fixture goes, also when a failed ASSERT left the test early.
  // Most tests have stopped it already, so a second HistoryStop has to be harmless.
  void TearDown() override {
    HistoryStop();
    ListsTest::TearDown();
  }
  std::string Path() const { return folder + kHistoryFileName; }
  void Start() { HistoryStart(folder.c_str(), (folder + "call_log.txt").c_str()); }
  // Opens a new reader for each call. A file that cannot be opened yet counts as no rows, which
  // lets RowsWhen poll before the writer has created it.
  std::vector<HistoryRow> Rows(HistoryFilter filter = {}) {
    HistoryReader reader;
    if (!reader.Open(Path())) return {};
    return reader.Query(filter);
  }
  // Rows once there are count of them (the writer is a thread of its own).
  std::vector<HistoryRow> RowsWhen(size_t count) {
    // 500 tries 10 ms apart give the writer about five seconds. After that the rows are returned
    // as they are, so the caller's own check reports the real count.
    for (int i = 0; i < 500; i++) {
      std::vector<HistoryRow> rows = Rows();
      if (rows.size() >= count) return rows;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Rows();
  }
  int LogCount(const std::string& start) const {
    int n = 0;
    // rfind with position 0 can match only at the very start, so this counts the texts that begin
    // with start, without searching the rest of each one.
    for (const std::string& text : LogTexts()) n += text.rfind(start, 0) == 0;
    return n;
  }
  bool LogWhen(const std::string& start) const {
    for (int i = 0; i < 500; i++) {
      if (LogCount(start) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Lists which of the two possible set-aside names exist. They follow from the pinned clock,
  // 14:05:00 on 21 March 2024, and "-2" is the name used when the first is taken.
  std::vector<std::string> SetAside() const {
    std::vector<std::string> names;
    for (const char* suffix : {".bad-20240321-140500", ".bad-20240321-140500-2"}) {
      if (FileExists(Path() + suffix)) names.push_back(kHistoryFileName + std::string(suffix));
    }
    return names;
  }

  // Where the history and the call log are looked for, with a slash at the end. The disk tests
  // point it at their own mount before Start.
  std::string folder;
};

TEST_F(History, EveryCallIsOneRowWithWhatVexorDidAboutIt) {
  Start();
  CallOutcome blocked = Outcome("6135550199", "CARPET CLEANERS", CALL_BLOCKED,
                                "Blocked Number: CARPET CLEANERS", true, 1);
  // Set for this call alone, as Outcome has no parameter for it.
  std::snprintf(blocked.line, sizeof blocked.line, "kitchen");
  // The first call goes straight to the history and the other two through PublishCall, so both
  // ways in are covered.
  HistoryPost(blocked);
  PublishCall(Outcome("4165550100", "MOM", CALL_FRIEND, "Friend: MOM", false, 3));
  PublishCall(Outcome("9055550111", "PIZZA PLACE", CALL_ALLOWED, "", false, 0));
  // The rows are read right after this without waiting, so stopping has to write out the calls
  // still queued.
  HistoryStop();

  std::vector<HistoryRow> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  // Newest first.
  EXPECT_EQ(rows[2].number, "6135550199");
  EXPECT_EQ(rows[2].name, "CARPET CLEANERS");
  EXPECT_EQ(rows[2].outcome, HISTORY_BLOCKED);
  EXPECT_EQ(rows[2].reason, "Blocked Number: CARPET CLEANERS");
  EXPECT_TRUE(rows[2].answered);
  EXPECT_EQ(rows[2].rings, 1);
  EXPECT_EQ(rows[2].line, "kitchen");
  EXPECT_EQ(rows[2].modemDate, "0321");
  EXPECT_EQ(rows[2].modemTime, "1405");
  EXPECT_EQ(rows[2].localDate, "2024-03-21");
  EXPECT_EQ(rows[2].localTime, "14:05:00");
  // Seconds since 1970: midnight of the 21st is 1710979200, and 14:05:00 adds 50700.
  EXPECT_EQ(rows[2].utc, 1711029900);
  EXPECT_EQ(rows[1].outcome, HISTORY_FRIEND);
  EXPECT_EQ(rows[1].reason, "Friend: MOM");
  EXPECT_FALSE(rows[1].answered);
  EXPECT_EQ(rows[1].rings, 3);
  EXPECT_EQ(rows[0].outcome, HISTORY_ALLOWED);
  EXPECT_EQ(rows[0].reason, "");
  // Ids grow in the order of the calls. Paging by beforeId relies on this.
  EXPECT_LT(rows[1].id, rows[0].id);

  // A replay wants them oldest first.
  std::vector<HistoryRow> recent = HistoryRecent(folder.c_str(), 2);
  // The two newest calls are picked first and then turned round, so the blocked call, the oldest
  // of the three, is the one left out.
  ASSERT_EQ(recent.size(), 2u);
  EXPECT_EQ(recent[0].number, "4165550100");
  EXPECT_EQ(recent[1].number, "9055550111");
  // No more calls after the stop.
  PublishCall(Outcome("1", "", CALL_ALLOWED, ""));
  EXPECT_EQ(Rows().size(), 3u);
}

TEST_F(History, TheFileIsWalOfOurSchemaAndOnlyItsOwnerMayReadIt) {
  Start();
  HistoryPost(Outcome("6135550199", "X", CALL_ALLOWED, ""));
  // Waits for a row to be readable, which shows that the writer has created its files, before
  // their modes are looked at.
  RowsWhen(1);
  // While the writer has it open, its WAL files are there too.
  EXPECT_EQ(Mode(Path()), 0600);
  // These must be checked before HistoryStop, because SQLite normally removes both files when the
  // last connection closes.
  EXPECT_EQ(Mode(Path() + "-wal"), 0600);
  EXPECT_EQ(Mode(Path() + "-shm"), 0600);
  HistoryStop();
  // WAL mode is stored in the database file itself, so this new connection reports what the writer
  // chose.
  EXPECT_EQ(Exec(Path(), "PRAGMA journal_mode"), "wal\n");
  EXPECT_EQ(Exec(Path(), "PRAGMA user_version"), std::to_string(kHistorySchemaVersion) + "\n");
  EXPECT_EQ(Exec(Path(), "PRAGMA integrity_check"), "ok\n");
}

TEST_F(History, TheCallLogAndItsBackupAreImportedOnceIntoANewHistory) {
  // The backup holds the older calls, so it must be imported ahead of the log for the ids to
  // follow time. Its second line is no call and must be skipped without ending the import.
  Write("call_log.txt.backup", CallLine("4165550001", "03/01/24", "09:15", "OLDEST") + "\r\n" +
                                   "not a call line\r\n");
  Write("call_log.txt", CallLine("P", "03/20/24", "18:30", "") + "\r\n" +
                            CallLine("6135550199", "03/21/24", "08:00", "CARPET CLEANERS") + "\r\n");
  Start();
  HistoryPost(Outcome("9055550111", "PIZZA PLACE", CALL_ALLOWED, ""));
  HistoryStop();
  std::vector<HistoryRow> rows = Rows();
  // One call from the backup, two from the log and the one posted after the start; the line that
  // is no call adds nothing.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[3].number, "4165550001");
  EXPECT_EQ(rows[3].name, "OLDEST");
  EXPECT_EQ(rows[3].localDate, "2024-03-01");
  EXPECT_EQ(rows[3].localTime, "09:15:00");
  // The log's 03/01/24 and 09:15 become the modem's form, month and day then hour and minute. The
  // log has no seconds, hence the :00 in localTime.
  EXPECT_EQ(rows[3].modemDate, "0301");
  EXPECT_EQ(rows[3].modemTime, "0915");
  EXPECT_EQ(rows[2].number, "P");
  EXPECT_EQ(rows[1].number, "6135550199");
  // Rows 1 to 3 are the imported ones. A log line does not say what was decided about the call, so
  // the outcome is unknown and the reason empty.
  for (int i = 1; i <= 3; i++) {
    EXPECT_EQ(rows[i].outcome, HISTORY_UNKNOWN) << i;
    EXPECT_EQ(rows[i].reason, "") << i;
  }
  EXPECT_EQ(rows[0].number, "9055550111");
  EXPECT_EQ(rows[0].outcome, HISTORY_ALLOWED);

  // The next start has a history: nothing is imported again.
  Start();
  HistoryStop();
  EXPECT_EQ(Rows().size(), 4u);
}

// Each case makes a file that must not be used as a history, then checks that it is moved away
// byte for byte, reported once, and replaced by a new history that takes both calls.
TEST_F(History, AHistoryThatIsNoneOfOursIsSetAsideNeverDeletedAndANewOneStarted) {
  struct Case {
    const char* what;
    // Creates the unusable file at the given path. The lambdas capture nothing, so they convert to
    // this plain pointer.
    void (*make)(const std::string& path);
    // The log text that follows the path and a blank.
    const char* told;
  } cases[] = {
      {"garbage", [](const std::string& path) { WriteFileBytes(path, std::string(8192, 'x')); },
       "is damaged"},
      {"a newer schema",
       [](const std::string& path) { Exec(path, "CREATE TABLE calls (x); PRAGMA user_version=7"); },
       "is written by a newer version (schema 7)"},
      {"some other database", [](const std::string& path) { Exec(path, "CREATE TABLE other (x)"); },
       "is not a call history"},
      {"a damaged page",
       [](const std::string& path) {
         // Makes a database of many small pages: 500 rows of 200 digits need about 100 KB, far
         // more than one 1024-byte page. The page size has to be set before the first table, or it
         // would have no effect.
         Exec(path, "PRAGMA page_size=1024; CREATE TABLE calls (x TEXT); CREATE INDEX i ON calls(x);"
                    "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k+1 FROM n WHERE k<500)"
                    " INSERT INTO calls SELECT printf('%0200d', k) FROM n; PRAGMA user_version=1");
         std::string bytes = ReadFileBytes(path);
         // Bytes 3172 to 3971 lie inside the fourth page, which spans 3072 to 4095. The header and
         // the schema in page one stay intact, so the file still looks like a database and the
         // damage shows only when later pages are checked.
         for (size_t at = 3 * 1024 + 100; at < 3 * 1024 + 900; at++) bytes[at] = '\x5a';
         WriteFileBytes(path, bytes);
       },
       "is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The WAL files go too; one left from the case before would be taken as belonging to the new
    // file.
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((Path() + suffix).c_str());
    // The clock does not move between cases, so a name left behind would push the next file to the
    // "-2" name and fail the check below.
    for (const std::string& name : SetAside()) std::remove((folder + name).c_str());
    // Empties the log so that the counts below cover this case alone.
    Write("vexor_log.txt", "");
    c.make(Path());
    std::string before = ReadFileBytes(Path());
    Start();
    HistoryPost(Outcome("6135550199", "X", CALL_BLOCKED, "Blocked Number: X"));
    // A second call shows that the message is not repeated for each call and that the new history
    // goes on working.
    HistoryPost(Outcome("6135550198", "Y", CALL_BLOCKED, "Blocked Number: Y"));
    HistoryStop();
    ASSERT_EQ(SetAside(), std::vector<std::string>{"history.sqlite.bad-20240321-140500"});
    // Compared inside EXPECT_TRUE, so a mismatch prints the short note and not kilobytes of file
    // content.
    EXPECT_TRUE(ReadFileBytes(Path() + ".bad-20240321-140500") == before) << "the file as it was";
    EXPECT_EQ(LogCount(Path() + " " + c.told), 1);
    // The path and a blank match a message about the file whatever its wording, so a second,
    // different one would be caught as well.
    EXPECT_EQ(LogCount(Path() + " "), 1) << "told once";
    EXPECT_EQ(Rows().size(), 2u);
  }
}

TEST_F(History, ANameSetAsideIsNeverTakenAgain) {
  WriteFileBytes(Path(), "not a database, and longer than a header of one: " + std::string(200, 'x'));
  // Takes the name that the pinned clock would give. The file set aside now has to move on to "-2"
  // and leave this one untouched.
  WriteFileBytes(Path() + ".bad-20240321-140500", "an earlier one");
  Start();
  HistoryStop();
  EXPECT_EQ(ReadFileBytes(Path() + ".bad-20240321-140500"), "an earlier one");
  EXPECT_TRUE(FileExists(Path() + ".bad-20240321-140500-2"));
}

TEST_F(History, OnAFullDiskCallsAreKeptToldOnceAndWrittenWithTheNextCall) {
  SmallDisk disk(dir.File("disk"), 256);
  // Where the small disk cannot be mounted the test is skipped with the reason, not failed.
  if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
  // Has to come before Start, as Path, Start and Rows all build on folder.
  folder = disk.Folder() + "/";
  Start();
  HistoryPost(Outcome("4165550001", "FIRST", CALL_ALLOWED, ""));
  // The first call must be on disk before the disk is filled, so that what fails later is adding
  // to an existing history and not creating one.
  ASSERT_EQ(RowsWhen(1).size(), 1u);
  disk.Fill();
  std::string told = "Error writing " + Path() + ": ";
  // Each call tried at once; enough of them to outgrow any room left in the
  // WAL's last page.
  for (int i = 0; i < 60; i++) {
    // The numbers run from 6135550110 to 6135550169, so each call stays distinct.
    HistoryPost(Outcome(("61355501" + std::to_string(10 + i)).c_str(), std::string(60, 'N').c_str(),
                        CALL_BLOCKED, "Blocked Number: NNNNNNNNNNNNNNNNNNNNNNNNNNNNNN"));
    // Gives the writer thread a turn between calls; without it many calls could be written as one
    // batch.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(LogWhen(told));
  // Leaves time for a wrongly repeated message to reach the log before the count.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(LogCount(told), 1);
  disk.Free();
  // Freeing space alone is not what the test waits on: this call sets off the next attempt, which
  // must also write the calls kept until now.
  HistoryPost(Outcome("4165550002", "AFTER", CALL_ALLOWED, ""));
  ASSERT_TRUE(LogWhen(Path() + " written again"));
  HistoryStop();
  std::vector<HistoryRow> rows = Rows();
  // FIRST, the 60 calls made while the disk was full, and AFTER. The checks of both ends show that
  // the kept calls did not change the order.
  ASSERT_EQ(rows.size(), 62u);
  EXPECT_EQ(rows.front().name, "AFTER");
  EXPECT_EQ(rows.back().name, "FIRST");
  EXPECT_EQ(Exec(Path(), "PRAGMA integrity_check"), "ok\n");
}

TEST_F(History, InAReadOnlyFolderCallsAreKeptToldOnceAndWrittenOnceItIsWritable) {
  SmallDisk disk(dir.File("disk"), 256);
  if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
  folder = disk.Folder() + "/";
  // Remounts read-only before Start, so here not even the history file can be created, unlike on
  // the full disk where it already existed.
  ASSERT_EQ(mount(nullptr, disk.Folder().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  Start();
  HistoryPost(Outcome("4165550001", "FIRST", CALL_ALLOWED, ""));
  HistoryPost(Outcome("4165550002", "SECOND", CALL_ALLOWED, ""));
  std::string told = "Error writing " + Path() + ": ";
  ASSERT_TRUE(LogWhen(told));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(LogCount(told), 1);
  // The same remount without MS_RDONLY makes the folder writable again; THIRD then prompts the
  // writer to try once more.
  ASSERT_EQ(mount(nullptr, disk.Folder().c_str(), nullptr, MS_REMOUNT, nullptr), 0);
  HistoryPost(Outcome("4165550003", "THIRD", CALL_ALLOWED, ""));
  ASSERT_TRUE(LogWhen(Path() + " written again"));
  HistoryStop();
  std::vector<HistoryRow> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].name, "FIRST");
  EXPECT_EQ(rows[0].name, "THIRD");
}

// --- Queries ------------------------------------------------------------------

class HistoryQueries : public History {
 protected:
  // Writes six calls at their own moments, stops the writer so that all are in the file, then
  // opens the reader. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    History::SetUp();
    Start();
    // Three days: the 19th, the 20th and today, the 21st.
    struct Call {
      // UTC seconds. The calls are at 14:00 on the 19th, 14:00 and 14:01 on the 20th, and 14:00,
      // 14:01 and 14:02 on the 21st.
      long long at;
      const char* number;
      const char* name;
      CallDecision decision;
      const char* reason;
    } calls[] = {
        {1710856800, "6135550199", "CARPET", CALL_BLOCKED, "Blocked Number: CARPET"},
        {1710943200, "8005550100", "TOLL", CALL_BLOCKED, "Toll free"},
        {1710943260, "6135550199", "CARPET CLEANERS", CALL_BLOCKED, "Blocked Number: CARPET CLEANERS"},
        {1711029600, "4165550100", "MOM", CALL_FRIEND, "Friend: MOM"},
        {1711029660, "9055550111", "PIZZA 50%", CALL_ALLOWED, ""},
        {1711029720, "6135550199", "CARPET CLEANERS", CALL_BLOCKED, "Blocked Number: CARPET CLEANERS"},
    };
    for (const Call& call : calls) {
      // Must precede Outcome, which reads the clock. The clock moves on to the next call at once,
      // so a row's moment cannot depend on when the writer gets to it.
      PlatClockPin(call.at);
      HistoryPost(Outcome(call.number, call.name, call.decision, call.reason));
    }
    HistoryStop();
    PlatClockPin(1711029900);
    ASSERT_TRUE(reader.Open(Path())) << reader.Error();
  }
  // Returns the names of the rows, not their numbers: 6135550199 occurs under two names, and the
  // name shows which call was found.
  std::vector<std::string> Numbers(const HistoryFilter& filter) {
    std::vector<std::string> numbers;
    for (const HistoryRow& row : reader.Query(filter)) numbers.push_back(row.name);
    return numbers;
  }
  HistoryReader reader;
};

TEST_F(HistoryQueries, FiltersSelectTheRowsNewestFirst) {
  // A filter member left out does not restrict. 1710892800 is midnight UTC starting the 20th and
  // 1710979200 the 21st. A number pattern has to cover the whole number, so "613*" finds three
  // calls and "613" none, while text may match anywhere in a name or reason, in any letter case.
  struct Case {
    const char* what;
    HistoryFilter filter;
    std::vector<std::string> names;
  } cases[] = {
      {"all", {}, {"CARPET CLEANERS", "PIZZA 50%", "MOM", "CARPET CLEANERS", "TOLL", "CARPET"}},
      {"since the 20th", {.sinceUtc = 1710892800},
       {"CARPET CLEANERS", "PIZZA 50%", "MOM", "CARPET CLEANERS", "TOLL"}},
      {"before the 21st", {.beforeUtc = 1710979200}, {"CARPET CLEANERS", "TOLL", "CARPET"}},
      {"blocked since the 20th", {.sinceUtc = 1710892800, .outcome = HISTORY_BLOCKED},
       {"CARPET CLEANERS", "CARPET CLEANERS", "TOLL"}},
      {"friends", {.outcome = HISTORY_FRIEND}, {"MOM"}},
      {"allowed", {.outcome = HISTORY_ALLOWED}, {"PIZZA 50%"}},
      {"a number pattern", {.numberPattern = "613*"}, {"CARPET CLEANERS", "CARPET CLEANERS", "CARPET"}},
      {"a ? in the pattern", {.numberPattern = "?00555010?"}, {"TOLL"}},
      {"a whole number", {.numberPattern = "4165550100"}, {"MOM"}},
      {"a pattern of no number", {.numberPattern = "613"}, {}},
      {"text of a reason", {.text = "toll"}, {"TOLL"}},
      {"text of a name, any case", {.text = "cleaners"}, {"CARPET CLEANERS", "CARPET CLEANERS"}},
      {"a percent sign is itself", {.text = "50%"}, {"PIZZA 50%"}},
      {"the newest two", {.limit = 2}, {"CARPET CLEANERS", "PIZZA 50%"}},
  };
  for (const Case& c : cases) {
    // Compares order as well as content, so a filter that finds the right rows oldest first fails.
    EXPECT_EQ(Numbers(c.filter), c.names) << c.what;
    // A count has no limit.
    if (!c.filter.limit) EXPECT_EQ(reader.Count(c.filter), static_cast<long long>(c.names.size())) << c.what;
  }
}

// Walks six rows in pages of four: the first page gives four, the second two, and the third is
// empty and ends the loop.
TEST_F(HistoryQueries, PagesFollowEachOtherWithoutAGapOrARepeat) {
  std::vector<std::string> names;
  HistoryFilter filter;
  filter.limit = 4;
  for (;;) {
    std::vector<HistoryRow> page = reader.Query(filter);
    if (page.empty()) break;
    for (const HistoryRow& row : page) names.push_back(row.name);
    // The last row of a page is its oldest, and beforeId leaves out the row it names. If that row
    // were included, it would be repeated and the loop would never see an empty page.
    filter.beforeId = page.back().id;
  }
  EXPECT_EQ(names, (std::vector<std::string>{"CARPET CLEANERS", "PIZZA 50%", "MOM", "CARPET CLEANERS",
                                             "TOLL", "CARPET"}));
}

TEST_F(HistoryQueries, StatisticsCountDaysByOutcomeTheBlockedMostAndTheReasons) {
  HistoryStats stats = reader.Statistics({});
  EXPECT_EQ(stats.total, 6);
  // Days come oldest first, the reverse of the rows, and count is indexed by the outcome.
  ASSERT_EQ(stats.days.size(), 3u);
  EXPECT_EQ(stats.days[0].day, "2024-03-19");
  EXPECT_EQ(stats.days[0].count[HISTORY_BLOCKED], 1);
  EXPECT_EQ(stats.days[1].day, "2024-03-20");
  EXPECT_EQ(stats.days[1].count[HISTORY_BLOCKED], 2);
  EXPECT_EQ(stats.days[2].day, "2024-03-21");
  EXPECT_EQ(stats.days[2].count[HISTORY_BLOCKED], 1);
  EXPECT_EQ(stats.days[2].count[HISTORY_FRIEND], 1);
  EXPECT_EQ(stats.days[2].count[HISTORY_ALLOWED], 1);
  // Blocked calls are grouped by number, not by name, so the three from 6135550199 make one entry
  // although the first was named CARPET.
  ASSERT_EQ(stats.topBlocked.size(), 2u);
  EXPECT_EQ(stats.topBlocked[0].number, "6135550199");
  EXPECT_EQ(stats.topBlocked[0].name, "CARPET CLEANERS");  // the newest name
  EXPECT_EQ(stats.topBlocked[0].count, 3);
  EXPECT_EQ(stats.topBlocked[1].number, "8005550100");
  // The empty reason of the allowed call counts as one of the five; the six calls share just one
  // reason between two of them.
  ASSERT_EQ(stats.reasons.size(), 5u);
  EXPECT_EQ(stats.reasons[0].reason, "Blocked Number: CARPET CLEANERS");
  EXPECT_EQ(stats.reasons[0].count, 2);

  HistoryFilter today;
  // Midnight UTC starting the 21st, which leaves MOM, PIZZA 50% and one blocked call.
  today.sinceUtc = 1710979200;
  stats = reader.Statistics(today);
  EXPECT_EQ(stats.total, 3);
  ASSERT_EQ(stats.days.size(), 1u);
  ASSERT_EQ(stats.topBlocked.size(), 1u);
  EXPECT_EQ(stats.topBlocked[0].count, 1);
}

TEST_F(HistoryQueries, PruneDeletesTheCallsBeforeTheMomentOnly) {
  std::string error;
  // The result is the number of rows deleted: one call on the 19th and two on the 20th. A second
  // run finds nothing and gives 0, which is distinct from the -1 for a failure.
  EXPECT_EQ(HistoryPrune(Path(), 1710979200, &error), 3);
  // The reader has been open since SetUp, so this also shows that it sees a deletion made through
  // the path rather than through itself.
  EXPECT_EQ(Numbers({}), (std::vector<std::string>{"CARPET CLEANERS", "PIZZA 50%", "MOM"}));
  EXPECT_EQ(HistoryPrune(Path(), 1710979200, &error), 0);
  EXPECT_EQ(HistoryPrune(folder + "missing.sqlite", 1, &error), -1);
  // A plain SQLite open would create the missing file, so pruning must not leave an empty history
  // behind.
  EXPECT_FALSE(FileExists(folder + "missing.sqlite"));
}

}  // namespace
