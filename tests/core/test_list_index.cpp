// The lists' index against the line-by-line scans it stands in for: over a
// table of lists chosen for what a line reader makes of bytes (ranges before
// and after exact entries, repeated numbers, long lines read in pieces, odd
// line ends, NUL bytes), after each kind of change told at every position,
// after changes that were not told, and through the program's own loading
// and list editing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "lists/list_edit.h"
#include "lists/list_files.h"
#include "lists/list_index.h"
#include "lists/list_remove.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "support/lists_fixture.h"

namespace {

std::string Show(const std::string& bytes) {
  std::string shown;
  for (char c : bytes) {
    if (c == '\r') {
      shown += "\\r";
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\0') {
      shown += "\\0";
    } else if (c == '\t') {
      shown += "\\t";
    } else {
      shown += c;
    }
  }
  return shown;
}

// A list in memory, indexed as one kind or both, dropped and freed after.
struct List {
  MemFile* file;
  explicit List(const std::string& bytes) : file(MemFromBytes(bytes)) {}
  ~List() {
    ListIndexDrop(file);
    mclose(file, 0, 1);
  }
  List(const List&) = delete;
  List& operator=(const List&) = delete;
  std::string Content() const { return std::string(file->buffer, static_cast<size_t>(file->length)); }
};

// The pieces the line reader gives, read apart from the list's position.
std::vector<std::string> Pieces(MemFile* file) {
  std::vector<std::string> pieces;
  int32_t kept = mtell(file);
  mseek(file, 0, 0);
  char line[kListLineRead];
  while (mgets(line, kListLineRead, file) == 0) pieces.emplace_back(line);
  mseek(file, kept, 0);
  return pieces;
}

// Numbers worth asking about a list: each piece's first ten characters as
// they stand (an exact number or a range), with each '?' made 0 or 9, with
// one place changed (a near miss), with the first '?' fixed (a narrower
// range) and with the last digit made '?' (a wider one); and a few that no
// entry can cover.
void AddNumberQueries(MemFile* file, std::set<std::string>& queries) {
  for (const std::string& piece : Pieces(file)) {
    if (piece.size() < 10) continue;
    const std::string word = piece.substr(0, 10);
    queries.insert(word);
    for (char digit : {'0', '9'}) {
      std::string filled = word;
      for (char& c : filled) {
        if (c == '?') c = digit;
      }
      queries.insert(filled);
      std::string near = filled;
      near[9] = near[9] == '1' ? '2' : '1';
      queries.insert(near);
      near = filled;
      near[0] = near[0] == '1' ? '2' : '1';
      queries.insert(near);
    }
    size_t wild = word.find('?');
    if (wild != std::string::npos) {
      std::string narrower = word;
      narrower[wild] = '7';
      queries.insert(narrower);
    }
    size_t digit = word.find_last_not_of('?');
    if (digit != std::string::npos) {
      std::string wider = word;
      wider[digit] = '?';
      queries.insert(wider);
    }
  }
  for (const char* q : {"??????????", "", "416555123", "41655512345", "416555123A", "4165551234 "}) {
    queries.insert(q);
  }
}

// Names worth asking about a list: each piece as it stands, its core (the
// piece without the stars at its ends), the core inside, before and after
// other text, the core cut by one character at either end, in other letter
// case; the empty name and a long one.
void AddNameQueries(MemFile* file, std::set<std::string>& queries) {
  for (const std::string& piece : Pieces(file)) {
    queries.insert(piece);
    size_t first = piece.find_first_not_of('*');
    size_t last = piece.find_last_not_of('*');
    if (first == std::string::npos) continue;
    const std::string core = piece.substr(first, last - first + 1);
    for (const std::string& q : {core, "AB " + core, core + " YZ", "AB " + core + " YZ", core.substr(1),
                                 core.substr(0, core.size() - 1)}) {
      queries.insert(q);
    }
    std::string other = core;
    for (char& c : other) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    queries.insert(other);
  }
  queries.insert("");
  queries.insert(std::string(200, 'n'));
}

std::set<std::string> Queries(MemFile* file) {
  std::set<std::string> queries;
  AddNumberQueries(file, queries);
  AddNameQueries(file, queries);
  return queries;
}

// Every query answered by the index as the scan answers it, the list's
// position kept by the index; the scan is made last, as it moves the position.
void ExpectAgreement(MemFile* file, const std::set<std::string>& queries, const std::string& what) {
  SCOPED_TRACE(what + ": " + Show(std::string(file->buffer, static_cast<size_t>(file->length))));
  for (const std::string& q : queries) {
    mseek(file, file->length / 2, 0);
    int32_t kept = mtell(file);
    int32_t number = ListIndexFirstNumber(file, q.c_str());
    int32_t name = ListIndexNameMatches(file, q.c_str());
    EXPECT_EQ(mtell(file), kept);
    EXPECT_EQ(number, ScanNumberLines(file, q.c_str())) << "number " << Show(q);
    EXPECT_EQ(name, ScanNameLines(file, q.c_str())) << "name " << Show(q);
  }
}

// Lists of both kinds of content, each showing something a line reader does.
const std::vector<std::string> kLists = {
    "",
    // First matching line in file order: a range before an exact entry of
    // its numbers and after one; a number twice; nested ranges both ways.
    "416555????  01/02/20  EXCHANGE\r\n"
    "4165551234  01/02/20  EXACT AFTER RANGE\r\n"
    "5145551234  01/02/20  EXACT FIRST\r\n"
    "514555????  01/02/20  RANGE AFTER EXACT\r\n"
    "6135550000  01/02/20  ONCE\r\n"
    "6135550000  01/02/20  TWICE\r\n"
    "70555?????  01/02/20  WIDE FIRST\r\n"
    "705555????  01/02/20  NARROW AFTER\r\n"
    "8195551???  01/02/20  NARROW FIRST\r\n"
    "819555????  01/02/20  WIDE AFTER\r\n"
    "?????5?0?0  01/02/20  SCATTERED\r\n"
    "??????????  01/02/20  EVERYONE LAST\r\n",
    // Lines that are no entry, beside ones that are.
    "2125550000\r\n"
    "5145550000\t01/02/20  TAB AFTER DIGITS\r\n"
    " 6135550000  01/02/20  LEADING BLANK\r\n"
    "613555000  01/02/20  NINE DIGITS\r\n"
    "61355500001  01/02/20  ELEVEN DIGITS\r\n"
    "70955A0000  01/02/20  NOT DIGITS\r\n"
    "70555?-???  01/02/20  NOT A RANGE\r\n"
    "9065551111",
    // A long line read in pieces: its second piece begins with an entry.
    std::string(127, 'x') + "9055550000  01/02/20  IN A LONG LINE" + std::string(200, 'y') +
        "\r\n4165550000  01/02/20  AFTER IT\r\n" + std::string(127, 'z') + "\r\n" +
        std::string(128, 'w') + "\r\n3055550000\r\n",
    // Line ends of every kind, blank lines, a start with a line end.
    "\r\n\r\n4165550000  A\r3055550000  B\n\n\r\n2125550000  C\r\r\n\n4165550000  D",
    // NUL bytes: a line reads as far as its first NUL.
    std::string("4165550000\0  HIDDEN\r\n41655\0" "50001\r\nSMITH\0JOHN\r\n", 41),
    // Names: exact, each pattern kind, stars alone, stars inside, repeats.
    "Adams\r\n*SPAM*\r\nV*\r\n*CALLER\r\n***\r\n*\r\n**LIKELY**\r\nA*B*\r\n"
    " *BLANK*\r\nYoung\r\n*SPAM*\r\nSMITH JOHN\r\nWIRELESS*\r\n*9055550000*\r\n",
    // Names in pieces and an empty name at the start.
    "\r\nAdams\r\n" + std::string(300, 'n') + "\r\n*" + std::string(130, 'q') + "*\r\n",
};

TEST(ListIndex, AnswersAsTheScanOverEveryList) {
  for (const std::string& bytes : kLists) {
    List list(bytes);
    ExpectAgreement(list.file, Queries(list.file), "as loaded");
  }
}

// One change of a list, made at a position with the memory file's own calls.
struct Change {
  const char* what;
  // Makes the change at `at`; gives the bytes removed and inserted there, or
  // false when it does not apply at that position.
  bool (*make)(MemFile* file, int32_t at, int32_t* removed, int32_t* inserted);
};

bool Insert(MemFile* file, int32_t at, const char* text, int32_t* removed, int32_t* inserted) {
  if (mseek(file, at, 0) != 0 || minsert(text, file) != 0) return false;
  *removed = 0;
  *inserted = mtell(file) - at;
  return true;
}

bool Delete(MemFile* file, int32_t at, int32_t count, int32_t* removed, int32_t* inserted) {
  int32_t before = file->length;
  if (at >= before || mseek(file, at, 0) != 0 || mdelete(file, count) != 0) return false;
  *removed = before - file->length;
  *inserted = 0;
  return true;
}

const Change kChanges[] = {
    {"insert an exact entry",
     [](MemFile* f, int32_t at, int32_t* r, int32_t* i) {
       return Insert(f, at, "4165551234  03/21/24  INSERTED", r, i);
     }},
    {"insert a range",
     [](MemFile* f, int32_t at, int32_t* r, int32_t* i) {
       return Insert(f, at, "41655?????  03/21/24  NEW RANGE", r, i);
     }},
    {"insert a pattern",
     [](MemFile* f, int32_t at, int32_t* r, int32_t* i) { return Insert(f, at, "*SPAM*", r, i); }},
    {"insert a line end",
     [](MemFile* f, int32_t at, int32_t* r, int32_t* i) { return Insert(f, at, "\r\n", r, i); }},
    {"remove the line", [](MemFile* f, int32_t at, int32_t* r, int32_t* i) {
       int32_t before = f->length;
       if (mseek(f, at, 0) != 0 || mdelline(f) != 0) return false;
       *r = before - f->length;
       *i = 0;
       return true;
     }},
    {"remove one byte",
     [](MemFile* f, int32_t at, int32_t* r, int32_t* i) { return Delete(f, at, 1, r, i); }},
    {"remove 14 bytes",
     [](MemFile* f, int32_t at, int32_t* r, int32_t* i) { return Delete(f, at, 14, r, i); }},
    {"overwrite with a line", [](MemFile* f, int32_t at, int32_t* r, int32_t* i) {
       int32_t before = f->length;
       if (mseek(f, at, 0) != 0 || mputs("9055550000  X", f) != 0) return false;
       *i = mtell(f) - at;
       *r = std::min(*i, before - at);
       return true;
     }},
};

// Each change at every position of a list, told to the index: the answers
// are the scan's for the numbers and names of the list before and after, and
// the index was kept in step, not built again. One case per list, as the
// long ones take a while.
class ListIndexChange : public ::testing::TestWithParam<size_t> {};

TEST_P(ListIndexChange, ToldAtEveryPositionKeepsItInStep) {
  const std::string& bytes = kLists[GetParam()];
  for (const Change& change : kChanges) {
    for (int32_t at = 0; at <= static_cast<int32_t>(bytes.size()); at++) {
      List list(bytes);
      std::set<std::string> queries = Queries(list.file);
      ListIndexBuild(list.file, LIST_INDEX_NUMBERS);
      ListIndexBuild(list.file, LIST_INDEX_NAMES);
      int builds = ListIndexBuilds();
      int32_t removed = 0, inserted = 0;
      if (!change.make(list.file, at, &removed, &inserted)) continue;
      ListIndexEdited(list.file, at, removed, inserted);
      EXPECT_EQ(ListIndexBuilds(), builds) << change.what << " at " << at;
      AddNumberQueries(list.file, queries);
      AddNameQueries(list.file, queries);
      ExpectAgreement(list.file, queries, std::string(change.what) + " at " + std::to_string(at));
      if (HasFailure()) return;  // one story is enough
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, ListIndexChange, ::testing::Range(size_t{0}, kLists.size()));

// Long runs of changes on one list, none of them followed by a build: an
// entry moved to a wrong place would show in a later answer.
TEST(ListIndex, ManyChangesInARowStayInStep) {
  const std::string kLines[] = {
      "4165551234  01/02/20  A", "416555????  01/02/20  B", "4165551???  01/02/20  C",
      "9055550000", "??????????  X", "*SPAM*", "V*", "*CALLER", "Adams", "***", "",
      "41655\t5555", std::string(140, 'n'),
  };
  std::mt19937 random(20261223);
  for (int round = 0; round < 40; round++) {
    std::string bytes;
    for (int i = 0; i < 12; i++) {
      bytes += kLines[random() % std::size(kLines)];
      bytes += (random() % 4 == 0) ? "\n" : "\r\n";
    }
    List list(bytes);
    ListIndexBuild(list.file, LIST_INDEX_NUMBERS);
    ListIndexBuild(list.file, LIST_INDEX_NAMES);
    int builds = ListIndexBuilds();
    std::set<std::string> queries = Queries(list.file);
    for (int step = 0; step < 30; step++) {
      const Change& change = kChanges[random() % std::size(kChanges)];
      int32_t at = static_cast<int32_t>(random() % (static_cast<uint32_t>(list.file->length) + 1));
      int32_t removed = 0, inserted = 0;
      if (!change.make(list.file, at, &removed, &inserted)) continue;
      ListIndexEdited(list.file, at, removed, inserted);
      AddNumberQueries(list.file, queries);
      AddNameQueries(list.file, queries);
    }
    EXPECT_EQ(ListIndexBuilds(), builds);
    ExpectAgreement(list.file, queries, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
}

// The piece of the list at a position, for a name to compare.
std::string LineAt(MemFile* file, int32_t at) {
  if (at < 0) return "(none)";
  char line[kListLineRead];
  mseek(file, at, 0);
  return mgets(line, kListLineRead, file) == 0 ? line : "(end)";
}

// Removes the line at at with mdelline, as an unblock would, and tells it.
void RemoveLine(MemFile* file, int32_t at) {
  int32_t before = mlength(file);
  ASSERT_EQ(mseek(file, at, 0), 0);
  ASSERT_EQ(mdelline(file), 0);
  ListIndexRemoved(file, at, before - mlength(file));
}

// A removal, as an unblock makes it: the line gone, the next line covering
// the number decides; a name stays blocked while a line of it is left.
TEST(ListIndex, RemovalToldAfterwardsLetsTheNextMatchingLineDecide) {
  List numbers("4165550000  01/02/20  OTHER\r\n"
               "4165551234  01/02/20  FIRST\r\n"
               "416555????  01/02/20  RANGE\r\n"
               "4165551234  01/02/20  SECOND\r\n");
  List names("*SPAM*\r\nAdams\r\n*SPAM*\r\n");
  ASSERT_EQ(LineAt(numbers.file, ListIndexFirstNumber(numbers.file, "4165551234")),
            "4165551234  01/02/20  FIRST");
  ASSERT_EQ(ListIndexNameMatches(names.file, "Adams"), 1);
  int builds = ListIndexBuilds();

  for (const char* next : {"416555????  01/02/20  RANGE", "4165551234  01/02/20  SECOND", "(none)"}) {
    RemoveLine(numbers.file, 29);  // the line after OTHER
    EXPECT_EQ(LineAt(numbers.file, ListIndexFirstNumber(numbers.file, "4165551234")), next);
    EXPECT_EQ(ListIndexFirstNumber(numbers.file, "4165551234"),
              ScanNumberLines(numbers.file, "4165551234"));
  }
  EXPECT_EQ(ListIndexFirstNumber(numbers.file, "4165550000"), 0);

  RemoveLine(names.file, 0);  // the first *SPAM*: the second still blocks
  EXPECT_EQ(ListIndexNameMatches(names.file, "BIG SPAM CO"), 1);
  RemoveLine(names.file, 0);  // Adams
  EXPECT_EQ(ListIndexNameMatches(names.file, "Adams"), 0);
  EXPECT_EQ(ListIndexNameMatches(names.file, "BIG SPAM CO"), 1);
  RemoveLine(names.file, 0);  // the last *SPAM*
  EXPECT_EQ(ListIndexNameMatches(names.file, "BIG SPAM CO"), 0);
  EXPECT_EQ(mlength(names.file), 0);
  EXPECT_EQ(ListIndexBuilds(), builds);
}

// A change that was not told, or told wrongly, is never answered from the
// old index: one told wrongly is built afresh at once, one not told at the
// next query (both kinds of index here).
TEST(ListIndex, ChangesNotToldOrToldWronglyAreBuiltAfresh) {
  struct Case {
    const char* what;
    void (*change)(MemFile* file);
    int buildsAtQuery;
  } cases[] = {
      {"an insertion not told",
       [](MemFile* f) {
         mseek(f, 0, 0);
         minsert("3055550000  NEW", f);
       },
       2},
      {"a removal not told",
       [](MemFile* f) {
         mseek(f, 0, 0);
         mdelline(f);
       },
       2},
      {"bytes written, not told",
       [](MemFile* f) {
         mseek(f, 0, 2);
         mwrite("3055550000  NEW\r\n", 1, 17, f);
       },
       2},
      {"two changes told as one",
       [](MemFile* f) {
         mseek(f, 0, 0);
         minsert("3055550000  NEW", f);
         minsert("3055550001  NEW", f);
         ListIndexInserted(f, 0, 17);
       },
       0},
      {"a length that does not add up",
       [](MemFile* f) {
         mseek(f, 0, 0);
         minsert("3055550000  NEW", f);
         ListIndexInserted(f, 0, 5);
       },
       0},
      {"told past the end",
       [](MemFile* f) {
         mseek(f, 0, 2);
         minsert("3055550000  NEW", f);
         ListIndexInserted(f, mlength(f), 17);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    List list("4165550000  FIRST\r\n3055550000  OLD LAST\r\n");
    ListIndexBuild(list.file, LIST_INDEX_NUMBERS);
    ListIndexBuild(list.file, LIST_INDEX_NAMES);
    c.change(list.file);
    int builds = ListIndexBuilds();
    ExpectAgreement(list.file, Queries(list.file), c.what);
    EXPECT_EQ(ListIndexBuilds(), builds + c.buildsAtQuery);
  }
}

// A list freed and another made, which may well land at the same address:
// the new one's serial tells them apart.
TEST(ListIndex, ANewListAtAFreedOnesAddressIsNotAnsweredFromTheOldIndex) {
  for (int i = 0; i < 4; i++) {
    MemFile* old = MemFromBytes("4165550000  OLD\r\nAdams\r\n");
    EXPECT_EQ(ListIndexFirstNumber(old, "4165550000"), 0);
    EXPECT_EQ(ListIndexNameMatches(old, "Adams"), 1);
    mclose(old, 0, 1);  // not dropped: a test's list is freed without a word
    List fresh("9055550000  NEW\r\n4165550000  MOVED\r\n");
    EXPECT_EQ(ListIndexFirstNumber(fresh.file, "4165550000"), 17);
    EXPECT_EQ(ListIndexFirstNumber(fresh.file, "9055550000"), 0);
    EXPECT_EQ(ListIndexNameMatches(fresh.file, "Adams"), 0);
  }
}

// --- Through the program ---------------------------------------------------------

using ListIndexInUse = ListsTest;

std::string NumbersOf(int count) {
  std::string bytes;
  for (int i = 0; i < count; i++) {
    char line[64];
    std::snprintf(line, sizeof line, "416%07d  01/02/20  N%d\r\n", i * 10 + 5, i);
    bytes += line;
  }
  return bytes;
}

// Loaded lists are indexed once; what list editing adds at the start, in the
// middle and at the end is found at once with its name, the old entries
// after it too, and nothing is built again.
TEST_F(ListIndexInUse, EntriesAddedAtEveryPlaceAreFoundWithoutARebuild) {
  Write("block_numbers.txt", NumbersOf(500));
  Write("friend_numbers.txt", NumbersOf(500));
  Write("block_names.txt", "Adams\r\nYoung\r\n");
  int builds = ListIndexBuilds();
  Open();
  EXPECT_EQ(ListIndexBuilds(), builds + 3);
  builds = ListIndexBuilds();

  struct Add {
    const char* number;
    const char* name;
  } adds[] = {
      {"2125550000", "AT THE START"},
      {"4160002500", "IN THE MIDDLE"},  // between N249 and N250
      {"9055550000", "AT THE END"},
      {"416000????", "A RANGE"},  // after the exact entries it shares a prefix with
  };
  const char* typedNumber = nullptr;
  const char* typedName = nullptr;
  ui.dialog = [&](ManualVariant, CallRecord* record) {
    std::snprintf(record->number, sizeof record->number, "%s", typedNumber);
    std::snprintf(record->name, sizeof record->name, "%s", typedName);
    return 1;
  };
  for (const Add& add : adds) {
    SCOPED_TRACE(add.number);
    typedNumber = add.number;
    typedName = add.name;
    AddBlockedNumber(session, RowText());
    AddFriend(session, RowText());
    char name[64];
    EXPECT_EQ(IsBlockedNumber(session, add.number, name), 1);
    EXPECT_STREQ(name, add.name);
    EXPECT_EQ(IsFriend(session, add.number, name), 1);
    EXPECT_EQ(name, std::string(" ") + add.name);
    // The entries after the new line moved with it.
    EXPECT_EQ(IsBlockedNumber(session, "4160004995", name), 1);
    EXPECT_STREQ(name, "N499");
    EXPECT_EQ(IsBlockedNumber(session, "4160002505", name), 1);
    EXPECT_STREQ(name, "N250");
  }
  // Under the range, the exact entries before it still decide.
  char name[64];
  EXPECT_EQ(IsBlockedNumber(session, "4160000005", name), 1);
  EXPECT_STREQ(name, "N0");
  EXPECT_EQ(IsBlockedNumber(session, "4160000006", name), 1);
  EXPECT_STREQ(name, "A RANGE");

  AddBlockedNamePattern(session, "*SPAM*");
  EXPECT_EQ(IsBlockedName(session, "BIG SPAM CO"), 1);
  EXPECT_EQ(ListIndexBuilds(), builds);
  for (MemFile* list : {session.app.blockedNumbers, session.app.friends}) {
    std::set<std::string> queries;
    AddNumberQueries(list, queries);
    ExpectAgreement(list, queries, "after the additions");
  }
}

// What vexor-ctl's removals take out is gone from the next lookup, the line
// after it (a range here) decides, and nothing is built again.
TEST_F(ListIndexInUse, EntriesRemovedAreGoneWithoutARebuild) {
  Write("block_numbers.txt",
        "4165550000  01/02/20  FIRST\r\n4165550000  01/02/20  AGAIN\r\n"
        "416555????  01/02/20  RANGE\r\n9055550000  01/02/20  LAST\r\n");
  Write("friend_numbers.txt", NumbersOf(50));
  Write("block_names.txt", "Adams\r\n*SPAM*\r\nYoung\r\n");
  Open();
  int builds = ListIndexBuilds();

  EXPECT_EQ(
      RemoveNumber(session, session.app.blockedNumbers, "4165550000", &session.blockedNumberCount)
          .outcome,
      EditOutcome::kRemoved);
  char name[64];
  EXPECT_EQ(IsBlockedNumber(session, "4165550000", name), 1);
  EXPECT_STREQ(name, "RANGE");
  EXPECT_EQ(IsBlockedNumber(session, "9055550000", name), 1);
  EXPECT_STREQ(name, "LAST");
  EXPECT_EQ(RemoveNumber(session, session.app.friends, "4160000105", &session.friendCount).outcome,
            EditOutcome::kRemoved);
  EXPECT_EQ(IsFriend(session, "4160000105", name), 0);
  EXPECT_EQ(IsFriend(session, "4160000115", name), 1);
  EXPECT_EQ(
      RemoveName(session, session.app.blockedNames, "*SPAM*", &session.blockedNameCount).outcome,
      EditOutcome::kRemoved);
  EXPECT_EQ(IsBlockedName(session, "BIG SPAM CO"), 0);
  EXPECT_EQ(IsBlockedName(session, "Young"), 1);
  EXPECT_EQ(ListIndexBuilds(), builds);
  for (MemFile* list : {session.app.blockedNumbers, session.app.friends}) {
    std::set<std::string> queries;
    AddNumberQueries(list, queries);
    ExpectAgreement(list, queries, "after the removals");
  }
}

// When memory for an index runs out, the lookups scan as they always did,
// and the index is tried again once the list changes.
TEST_F(ListIndexInUse, WithoutMemoryForAnIndexTheLookupsScan) {
  Write("block_numbers.txt", "4165550000  01/02/20  FIRST\r\n416555????  01/02/20  RANGE\r\n");
  Write("block_names.txt", "*SPAM*\r\n");
  listIndexFailBuild = 1;  // the first list opened: the blocked numbers
  Open();
  listIndexFailBuild = 0;
  EXPECT_EQ(ListIndexFirstNumber(session.app.blockedNumbers, "4165550000"), kListIndexNone);
  int builds = ListIndexBuilds();
  char name[64];
  EXPECT_EQ(IsBlockedNumber(session, "4165550000", name), 1);
  EXPECT_STREQ(name, "FIRST");
  EXPECT_EQ(IsBlockedNumber(session, "4165559999", name), 1);
  EXPECT_STREQ(name, "RANGE");
  EXPECT_EQ(IsBlockedNumber(session, "4165560000", name), 0);
  EXPECT_EQ(IsBlockedName(session, "SPAMMER"), 1);
  EXPECT_EQ(ListIndexBuilds(), builds);  // not tried again for the same content

  mseek(session.app.blockedNumbers, 0, 0);
  minsert("2125550000  01/02/20  NEW", session.app.blockedNumbers);
  ListIndexInserted(session.app.blockedNumbers, 0, mtell(session.app.blockedNumbers));
  EXPECT_EQ(ListIndexBuilds(), builds + 1);
  EXPECT_EQ(ListIndexFirstNumber(session.app.blockedNumbers, "4165550000"), 27);
  EXPECT_EQ(IsBlockedNumber(session, "2125550000", name), 1);
  EXPECT_STREQ(name, "NEW");
}

// Shutdown drops the indexes; the next start builds them for the files as
// they are then.
TEST_F(ListIndexInUse, ReopenedListsAreIndexedAfresh) {
  Write("block_numbers.txt", "4165550000  01/02/20  FIRST\r\n");
  Open();
  char name[64];
  EXPECT_EQ(IsBlockedNumber(session, "4165550000", name), 1);
  CloseLists(session);
  Write("block_numbers.txt", "9055550000  01/02/20  OTHER\r\n4165550000  01/02/20  SECOND\r\n");
  Open();
  EXPECT_EQ(IsBlockedNumber(session, "4165550000", name), 1);
  EXPECT_STREQ(name, "SECOND");
  EXPECT_EQ(IsBlockedNumber(session, "9055550000", name), 1);
  EXPECT_STREQ(name, "OTHER");
}

}  // namespace
