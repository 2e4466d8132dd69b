// Taking entries out of the lists: which lines a removal takes, and that no
// run of adds and removals turns a lookup off while the list still has
// entries for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "lists/list_edit.h"
#include "lists/list_files.h"
#include "lists/list_remove.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "platform/syscalls.h"
#include "screening/screen_call.h"
#include "support/lists_fixture.h"

namespace {

using ListRemove = ListsTest;

TEST_F(ListRemove, NumberRemovalTakesOnlyEntriesWhoseFirstWordIsTheNumber) {
  struct Case {
    const char* what;
    std::string list;
    const char* number;
    EditOutcome result;
    std::string after;
  } cases[] = {
      {"the entry", "4165550100  03/21/24  A\r\n6135550199  03/21/24  B\r\n", "4165550100",
       EditOutcome::kRemoved, "6135550199  03/21/24  B\r\n"},
      {"ten digits alone", "4165550100\r\n6135550199  03/21/24  B\r\n", "4165550100",
       EditOutcome::kRemoved, "6135550199  03/21/24  B\r\n"},
      {"the last line, no line end", "6135550199  03/21/24  B\r\n4165550100", "4165550100",
       EditOutcome::kRemoved, "6135550199  03/21/24  B\r\n"},
      {"every line of it", "4165550100  03/21/24  A\r\n4165550100\r\n", "4165550100",
       EditOutcome::kRemoved, ""},
      {"a longer first word that begins with it", "41655501001  03/21/24  ELEVEN\r\n", "4165550100",
       EditOutcome::kNotListed, "41655501001  03/21/24  ELEVEN\r\n"},
      {"longer first word beside the entry",
       "4165550100  03/21/24  A\r\n41655501009\r\n4165550100X  03/21/24  C\r\n", "4165550100",
       EditOutcome::kRemoved, "41655501009\r\n4165550100X  03/21/24  C\r\n"},
      {"a tab is not a blank", "4165550100\t03/21/24  TAB\r\n", "4165550100",
       EditOutcome::kNotListed, "4165550100\t03/21/24  TAB\r\n"},
      {"a range is its own word", "416555????  03/21/24  R\r\n4165550100\r\n", "416555????",
       EditOutcome::kRemoved, "4165550100\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_numbers.txt", c.list);
    Open();
    EXPECT_EQ(
        RemoveNumber(session, session.app.blockedNumbers, c.number, &session.blockedNumberCount)
            .outcome,
        c.result);
    EXPECT_EQ(Read("block_numbers.txt"), c.result == EditOutcome::kRemoved ? c.after : c.list);
    EXPECT_EQ(std::string(session.app.blockedNumbers->buffer, mlength(session.app.blockedNumbers)),
              c.after);
    CloseLists(session);
  }
}

// Thousands of write-backs, each to the disk at once: what is written is
// checked, not that it reached the platter.
void NoFlushes() {
  PlatSys().fsync = [](int) { return 0; };
}

int Screen(Session& session, const char* number) {
  CallRecord call;
  std::memset(&call, 0, sizeof call);
  std::snprintf(call.number, sizeof call.number, "%s", number);
  std::snprintf(call.name, sizeof call.name, "CALLER");
  return ScreenCall(session, &call, 0);
}

TEST_F(ListRemove, RemovingTheOneCountedEntryLeavesTheOthersBlocking) {
  // Counted at load: only the line with a blank after the number.
  Write("block_numbers.txt",
        "4165550100\r\n6135550199  03/21/24  CARPET CLEANERS\r\n");
  Open();
  ASSERT_EQ(session.blockedNumberCount, 1);
  ASSERT_EQ(
      RemoveNumber(session, session.app.blockedNumbers, "4165550100", &session.blockedNumberCount)
          .outcome,
      EditOutcome::kRemoved);
  char name[64];
  EXPECT_EQ(IsBlockedNumber(session, "6135550199", name), 1);
  EXPECT_STREQ(name, "CARPET CLEANERS");
  EXPECT_EQ(Screen(session, "6135550199"), SCREEN_BLOCK);
}

TEST_F(ListRemove, EntriesPastTheCountedLinesStillBlockAfterAsManyRemovals) {
  std::string content;
  for (int i = 0; i < 2100; i++) {
    char line[64];
    std::snprintf(line, sizeof line, "416%07d  03/21/24  N%d\r\n", i, i);
    content += line;
  }
  Write("block_numbers.txt", content);
  Open();
  NoFlushes();
  ASSERT_EQ(session.blockedNumberCount, 2048);
  for (int i = 0; i < 2048; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "416%07d", i);
    ASSERT_EQ(RemoveNumber(session, session.app.blockedNumbers, number, &session.blockedNumberCount)
                  .outcome,
              EditOutcome::kRemoved);
  }
  for (int i = 2048; i < 2100; i++) {
    char number[16];
    std::snprintf(number, sizeof number, "416%07d", i);
    SCOPED_TRACE(number);
    EXPECT_EQ(IsBlockedNumber(session, number, nullptr), 1);
    EXPECT_EQ(Screen(session, number), SCREEN_BLOCK);
  }
  EXPECT_EQ(IsBlockedNumber(session, "4160000000", nullptr), 0);
}

TEST_F(ListRemove, RemovingAFriendLeavesTheOtherFriendsRingingPastABlockedRange) {
  Write("friend_numbers.txt", "4165550100\r\n4165550111  03/21/24  MOM\r\n");
  Write("block_numbers.txt", "416555????  03/21/24  EXCHANGE\r\n");
  Open();
  ASSERT_EQ(session.friendCount, 1);
  ASSERT_EQ(RemoveNumber(session, session.app.friends, "4165550100", &session.friendCount).outcome,
            EditOutcome::kRemoved);
  char name[64];
  EXPECT_EQ(IsFriend(session, "4165550111", name), 1);
  EXPECT_STREQ(name, " MOM");
  EXPECT_EQ(Screen(session, "4165550111"), SCREEN_FRIEND);
  EXPECT_EQ(Screen(session, "4165550100"), SCREEN_BLOCK);
}

// A plain model of the numbers lookups: the first line of the file whose
// first blank-delimited word is ten digits or '?' covering the number.
bool ScanCovers(const std::string& file, const std::string& number) {
  size_t at = 0;
  while (at < file.size()) {
    size_t end = file.find_first_of("\r\n", at);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(at, end - at);
    at = file.find_first_not_of("\r\n", end);
    if (at == std::string::npos) at = file.size();
    if (line.size() < 10 || (line.size() > 10 && line[10] != ' ')) continue;
    bool covers = true;
    for (int i = 0; i < 10 && covers; i++) {
      char c = line[i];
      covers = (c == number[i] && c >= '0' && c <= '9') || (c == '?' && number[i] >= '0' && number[i] <= '9');
    }
    if (covers) return true;
  }
  return false;
}

// Random runs of adds and removals on both numbers lists, each step through
// the editing and removal the program uses; after every step the lookups
// and the screening decision give what a plain scan of the files gives
// (before the first change of a list counted 0 at load: nothing).
TEST_F(ListRemove, LookupsFollowTheFilesThroughAnyRunOfAddsAndRemovals) {
  // Numbers that collide: ten exact ones, and ranges over some of them.
  std::vector<std::string> pool;
  for (int i = 0; i < 10; i++) pool.push_back("416555010" + std::to_string(i));
  pool.push_back("41655501??");
  pool.push_back("416555????");
  pool.push_back("613555019?");
  for (int i = 0; i < 4; i++) pool.push_back("613555019" + std::to_string(i));
  std::vector<std::string> probes;
  for (const std::string& n : pool) {
    if (n.find('?') == std::string::npos) probes.push_back(n);
  }
  probes.push_back("4165559999");
  probes.push_back("6135550199");

  for (unsigned seed = 1; seed <= 40; seed++) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    // Lists to start from: some lines counted, some bare numbers only.
    auto startList = [&]() {
      std::string content;
      for (size_t lines = pick(5); lines > 0; lines--) {
        const std::string& n = pool[pick(pool.size())];
        content += pick(2) ? n + "\r\n" : n + "  03/21/24  START\r\n";
      }
      return content;
    };
    Write("block_numbers.txt", startList());
    Write("friend_numbers.txt", startList());
    Open();
    NoFlushes();
    // Counted at load: looked up from the start; else from its first change.
    bool blockedLookedUp = session.blockedNumberCount != 0;
    bool friendsLookedUp = session.friendCount != 0;
    std::string number;
    ui.dialog = [&](ManualVariant, CallRecord* record) {
      std::snprintf(record->number, sizeof record->number, "%s", number.c_str());
      std::snprintf(record->name, sizeof record->name, "ADDED");
      return 1;
    };

    for (int step = 0; step < 60; step++) {
      number = pool[pick(pool.size())];
      bool friends = pick(2) == 1;
      bool add = pick(2) == 1;
      SCOPED_TRACE("step " + std::to_string(step) + (add ? " add " : " remove ") +
                   (friends ? "friend " : "blocked ") + number);
      MemFile* list = friends ? session.app.friends : session.app.blockedNumbers;
      int& count = friends ? session.friendCount : session.blockedNumberCount;
      int lengthBefore = mlength(list);
      if (add) {
        if (friends) {
          AddFriend(session, RowText());
        } else {
          AddBlockedNumber(session, RowText());
        }
      } else {
        EditResult result = RemoveNumber(session, list, number.c_str(), &count);
        ASSERT_FALSE(result.Changed() && !result.saved) << result.text;
      }
      if (mlength(list) != lengthBefore) (friends ? friendsLookedUp : blockedLookedUp) = true;

      std::string blocked = Read("block_numbers.txt");
      std::string friendFile = Read("friend_numbers.txt");
      for (const std::string& probe : probes) {
        SCOPED_TRACE("probe " + probe);
        bool isFriend = friendsLookedUp && ScanCovers(friendFile, probe);
        bool isBlocked = blockedLookedUp && ScanCovers(blocked, probe);
        ASSERT_EQ(IsFriend(session, probe.c_str(), nullptr), isFriend ? 1 : 0);
        ASSERT_EQ(IsBlockedNumber(session, probe.c_str(), nullptr), isBlocked ? 1 : 0);
        ASSERT_EQ(Screen(session, probe.c_str()),
                  isFriend ? SCREEN_FRIEND : isBlocked ? SCREEN_BLOCK : SCREEN_RING);
      }
    }
    CloseLists(session);
  }
}

}  // namespace
