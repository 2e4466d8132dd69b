// vexor-ctl's commands as the control server runs them, on lists opened from
// files: each answer and exit code comes from the edit's own result, and the
// window's front end is never asked for anything while a command runs (no
// box, no beep, no add dialog), so nothing the window shows can change an
// answer. The command table gives the server its dispatch and vexor-ctl its
// usage.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "app/control_commands.h"
#include "app/control_table.h"
#include "base/app_context.h"
#include "base/session.h"
#include "lists/list_files.h"
#include "platform/syscalls.h"
#include "support/lists_fixture.h"

namespace {

using Words = std::vector<std::string>;

class ControlRun : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    Write("block_numbers.txt", "6135550199  03/21/24  SPAM CALLER\r\n");
    Write("block_names.txt", "CARD SERVICES\r\n");
    Write("friend_numbers.txt", "4165550100  03/21/24  MOM\r\n");
    Write("call_log.txt", CallLine("18005550123", "03/22/24", "09:30", "ACME TRAVEL") + "\r\n" +
                              CallLine("7055550100", "03/22/24", "09:31", "") + "\r\n");
    // A window that would answer every dialog with OK and whose boxes are
    // recorded: a command must use neither.
    ui.dialog = [](ManualVariant, CallRecord*) { return 1; };
    Open();
  }

  // The front end saw nothing and is still the one installed.
  void ExpectWindowUntouched() {
    for (const RecordedBox& box : ui.boxes) ADD_FAILURE() << "box: " << box.text;
    EXPECT_TRUE(ui.beeps.empty());
    EXPECT_EQ(ui.dialogCalls, 0);
    EXPECT_EQ(&Front(), &ui);
  }
};

TEST_F(ControlRun, EachAnswerIsTheEditsResultAndTheWindowShowsNothing) {
  struct Case {
    Words words;
    ControlCode code;
    std::string text;
  } cases[] = {
      {{"block", "2125550100", "NEW YORK"}, kControlDone, "2125550100 inserted on database."},
      {{"block", "2125550100", "AGAIN"}, kControlRefused, "2125550100 is already in the database."},
      {{"block", "61355501??", "RANGE"}, kControlDone, "61355501?? inserted on database."},
      {{"block", "6135550199", "SPAM"}, kControlRefused, "6135550199 is already in the database."},
      // The newest call of the number, its long-distance 1 dropped.
      {{"block", "8005550123"}, kControlDone, "8005550123 inserted on database."},
      // A call without a name fails the dialog's name check.
      {{"block", "7055550100"}, kControlRefused, "A name is needed."},
      {{"block", "9995550100"},
       kControlRefused,
       "No call from 9995550100 in the call log; give a name."},
      {{"friend", "9055550111", "PIZZA"}, kControlDone, "9055550111 / PIZZA inserted on database."},
      {{"friend", "4165550100", "MOM"}, kControlRefused, "4165550100 is already in the database."},
      {{"block-name", "WIRELESS*"}, kControlDone, "WIRELESS* inserted on database."},
      {{"block-name", "CARD SERVICES"},
       kControlRefused,
       "CARD SERVICES is already in the database."},
      {{"block-name", "***"}, kControlRefused, "Not a name to block: ***"},
      {{"unblock", "6135550199"}, kControlDone, "6135550199 removed from database."},
      {{"unblock", "6135550199"}, kControlRefused, "6135550199 is not in the database."},
      {{"unfriend", "4165550100"}, kControlDone, "4165550100 removed from database."},
      {{"unblock-name", "CARD SERVICES"}, kControlDone, "CARD SERVICES removed from database."},
      {{"status"}, kControlDone, "Running Offline, 0 calls this run, no modem"},
      {{"folder"}, kControlDone, std::string(session.app.dataFolder)},
      // What only vexor-ctl runs is not the server's.
      {{"calls"}, kControlWrongUse, "Unknown command or wrong arguments: calls"},
      {{"list", "names"}, kControlWrongUse, "Unknown command or wrong arguments: list"},
      {{"friend", "4165550100"}, kControlWrongUse, "Unknown command or wrong arguments: friend"},
      {{}, kControlWrongUse, "No command."},
  };
  session.offline = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.empty() ? std::string("no words") : EncodeRequest(c.words));
    ControlAnswer answer = RunControlCommand(session, c.words);
    EXPECT_EQ(answer.code, c.code);
    EXPECT_EQ(answer.text, c.text);
  }
  ExpectWindowUntouched();
  EXPECT_EQ(Read("block_numbers.txt"),
            "2125550100  03/21/24  NEW YORK\r\n"
            "61355501??  03/21/24  RANGE\r\n"
            "8005550123  03/22/24  ACME TRAVEL\r\n");
  EXPECT_EQ(Read("friend_numbers.txt"), "9055550111  03/21/24  PIZZA\r\n");
  EXPECT_EQ(Read("block_names.txt"), "WIRELESS*\r\n");
}

// A list whose entries have no blank after the number counts none, so its
// lookup is skipped: the insertion's scan meets the number, where the window
// would only beep. The answer is the same refusal as the lookup's.
TEST_F(ControlRun, ANumberMetByTheScanIsAlreadyListed) {
  Write("block_numbers.txt", "3055550100\r\n");
  CloseLists(session);
  Open();
  ASSERT_EQ(session.blockedNumberCount, 0);
  ControlAnswer answer = RunControlCommand(session, {"block", "3055550100", "AGAIN"});
  EXPECT_EQ(answer.code, kControlRefused);
  EXPECT_EQ(answer.text, "3055550100 is already in the database.");
  EXPECT_EQ(Read("block_numbers.txt"), "3055550100\r\n");
  ExpectWindowUntouched();
}

int FailingRename(const char*, const char*) {
  errno = EIO;
  return -1;
}

// A change that is in use but not on disk is not done: vexor-ctl says so
// with the errno and ends with 1, whatever the window would have shown.
TEST_F(ControlRun, AChangeThatCannotBeSavedIsRefusedWithItsErrno) {
  struct Case {
    Words words;
    std::string text;
  } cases[] = {
      {{"block", "2125550100", "NEW YORK"}, "2125550100 added, but could not be saved, errno = 5"},
      {{"block-name", "WIRELESS*"}, "WIRELESS* added, but could not be saved, errno = 5"},
      {{"unfriend", "4165550100"}, "4165550100 removed, but could not be saved, errno = 5"},
  };
  PlatSys().rename = FailingRename;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    ControlAnswer answer = RunControlCommand(session, c.words);
    EXPECT_EQ(answer.code, kControlRefused);
    EXPECT_EQ(answer.text, c.text);
  }
  PlatSysReset();
  ExpectWindowUntouched();
  EXPECT_EQ(session.blockedNumberCount, 2);  // in use all the same
}

// An area-code file that cannot be opened again is the reload's answer, not
// a box in the window.
TEST_F(ControlRun, AReloadThatCannotOpenTheAreaCodesSaysSoInItsAnswer) {
  // A folder is no file to load.
  std::snprintf(session.app.areaCodePath, sizeof session.app.areaCodePath, "%s",
                dir.path().c_str());
  ControlAnswer answer = RunControlCommand(session, {"reload"});
  EXPECT_EQ(answer.code, kControlRefused);
  EXPECT_EQ(answer.text.rfind("Error opening " + dir.path() + ", errno = ", 0), 0u) << answer.text;
  ExpectWindowUntouched();
}

TEST_F(ControlRun, OnlyChangesGoToTheProgramLog) {
  struct Case {
    Words words;
    ControlAnswer answer;
    bool logged;
  } cases[] = {
      {{"unblock", "6135550199"}, {kControlDone, "6135550199 removed from database."}, true},
      {{"unblock", "6135550199"}, {kControlRefused, "6135550199 is not in the database."}, true},
      {{"reload"}, {kControlDone, "Settings and lists reloaded."}, true},
      {{"status"}, {kControlDone, "Running Offline"}, false},
      {{"folder"}, {kControlDone, "/x/"}, false},
      {{"unblock", "1", "2"}, {kControlWrongUse, "Unknown command"}, false},
      {{"nonsense"}, {kControlWrongUse, "Unknown command"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0]);
    size_t before = LogTexts().size();
    LogControlCommand(c.words, c.answer);
    std::vector<std::string> texts = LogTexts();
    ASSERT_EQ(texts.size(), before + (c.logged ? 1 : 0));
    std::string request = c.words[0] + (c.words.size() > 1 ? " " + c.words[1] : "");
    if (c.logged) {
      EXPECT_EQ(texts.back(), "vexor-ctl " + request + ": " + c.answer.text);
    }
  }
}

// Every command the usage offers is one the table takes with those
// arguments, and the ones vexor-ctl asks of its own accord are not offered.
TEST(ControlTable, TheUsageOffersEachCommandVexorCtlTakes) {
  std::string usage = ControlUsage();
  EXPECT_EQ(usage.rfind("usage: vexor-ctl status ", 0), 0u) << usage;
  EXPECT_NE(usage.find("\n       vexor-ctl --help | --version\n"), std::string::npos) << usage;
  for (const ControlCommand& command : ControlCommands()) {
    SCOPED_TRACE(command.name);
    std::string form = std::string("vexor-ctl ") + command.name +
                       (command.arguments[0] ? std::string(" ") + command.arguments : "");
    bool offered =
        usage.find(form + " ") != std::string::npos || usage.find(form + "\n") != std::string::npos;
    EXPECT_EQ(offered, command.help != nullptr) << usage;
    EXPECT_EQ(FindControlCommand(command.name, command.minArgs), &command);
    EXPECT_EQ(FindControlCommand(command.name, command.maxArgs), &command);
    EXPECT_EQ(command.run == nullptr, command.place == ControlPlace::kFiles);
  }
  EXPECT_EQ(FindControlCommand("block", 0), nullptr);
  EXPECT_EQ(FindControlCommand("block", 3), nullptr);
  EXPECT_EQ(FindControlCommand("status", 1), nullptr);
  EXPECT_EQ(FindControlCommand("blocks", 1), nullptr);
}

}  // namespace
