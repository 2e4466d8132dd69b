// Taking entries out of the lists: which lines a removal takes, and that no
// run of adds and removals turns a lookup off while the list still has
// entries for it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/app_context.h"
#include "lists/list_files.h"
#include "lists/list_remove.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "support/lists_fixture.h"

namespace {

using ListRemove = ListsTest;

TEST_F(ListRemove, NumberRemovalTakesOnlyEntriesWhoseFirstWordIsTheNumber) {
  struct Case {
    const char* what;
    std::string list;
    const char* number;
    RemoveResult result;
    std::string after;
  } cases[] = {
      {"the entry", "4165550100  03/21/24  A\r\n6135550199  03/21/24  B\r\n", "4165550100",
       REMOVE_DONE, "6135550199  03/21/24  B\r\n"},
      {"ten digits alone", "4165550100\r\n6135550199  03/21/24  B\r\n", "4165550100", REMOVE_DONE,
       "6135550199  03/21/24  B\r\n"},
      {"the last line, no line end", "6135550199  03/21/24  B\r\n4165550100", "4165550100",
       REMOVE_DONE, "6135550199  03/21/24  B\r\n"},
      {"every line of it", "4165550100  03/21/24  A\r\n4165550100\r\n", "4165550100", REMOVE_DONE,
       ""},
      {"a longer first word that begins with it", "41655501001  03/21/24  ELEVEN\r\n", "4165550100",
       REMOVE_ABSENT, "41655501001  03/21/24  ELEVEN\r\n"},
      {"longer first word beside the entry",
       "4165550100  03/21/24  A\r\n41655501009\r\n4165550100X  03/21/24  C\r\n", "4165550100",
       REMOVE_DONE, "41655501009\r\n4165550100X  03/21/24  C\r\n"},
      {"a tab is not a blank", "4165550100\t03/21/24  TAB\r\n", "4165550100", REMOVE_ABSENT,
       "4165550100\t03/21/24  TAB\r\n"},
      {"a range is its own word", "416555????  03/21/24  R\r\n4165550100\r\n", "416555????",
       REMOVE_DONE, "4165550100\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("block_numbers.txt", c.list);
    Open();
    EXPECT_EQ(RemoveNumber(gApp.blockedNumbers, c.number, &blockedNumberCount), c.result);
    EXPECT_EQ(Read("block_numbers.txt"), c.result == REMOVE_DONE ? c.after : c.list);
    EXPECT_EQ(std::string(gApp.blockedNumbers->buffer, mlength(gApp.blockedNumbers)), c.after);
    CloseLists();
  }
}

}  // namespace
