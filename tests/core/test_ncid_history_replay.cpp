// The calls an NCID client gets at connect, taken from the call history:
// each row as the line the client is sent (a block that took the line as
// HUPLOG:, any other call as CIDLOG:), and the call log's file standing in
// until there is a history at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "history/history.h"
#include "net/history_replay.h"
#include "net/ncid_lines.h"
#include "support/call_outcome.h"
#include "support/lists_fixture.h"

namespace {

using Lines = std::vector<std::string>;

struct Call {
  const char* number;
  const char* name;
  CallDecision decision;
  bool answered;
  const char* modemDate;
  const char* modemTime;
  const char* line;
};

CallOutcome OutcomeOf(const Call& call) {
  return MakeOutcome({call.number, call.name, call.decision, call.answered, call.modemDate,
                      call.modemTime, call.line, "03/21/24", "14:05:09"});
}

// Pinned to 21 March 2024 14:05:00 UTC by the fixture.
class NcidHistoryReplay : public ListsTest {
 protected:
  void SetUp() override {
    ListsTest::SetUp();
    folder = dir.path() + "/";
  }
  void TearDown() override {
    HistoryStop();
    ListsTest::TearDown();
  }
  // A history of these calls, written through to the file.
  void Record(const std::vector<Call>& calls) {
    HistoryStart(folder.c_str(), (folder + "call_log.txt").c_str());
    for (const Call& call : calls) HistoryPost(OutcomeOf(call));
    HistoryStop();
  }
  // What a client's start-up would carry, or "none" when there is no log.
  Lines Replayed(int limit) {
    HistoryReplay replay(folder);
    std::vector<ReplayedCall> calls;
    if (!replay.Recent(limit, &calls)) return {"none"};
    Lines lines;
    for (const ReplayedCall& call : calls) {
      std::string text = NcidLoggedCallLine(call.blocked ? "HUPLOG: " : "CIDLOG: ", call.call, call.line);
      lines.push_back(text.substr(0, text.size() - 2));
    }
    return lines;
  }
  std::string folder;
};

TEST_F(NcidHistoryReplay, EachCallAsTheClientWasToldOfIt) {
  Record({
      {"4165550100", "JOHN SMITH", CALL_ALLOWED, false, "1225", "0456", "POTS"},
      {"6135550199", "SPAM CALLER", CALL_BLOCKED, true, "1225", "0457", "POTS"},
      // Blocked at the close: the line was never taken, nobody was told HUP:.
      {"6135550198", "SPAM TOO", CALL_BLOCKED, false, "1225", "0458", ""},
      {"4165550123", "MOM", CALL_FRIEND, false, "1225", "0459", ""},
      // No date or time from the modem: the computer's, as the call went out.
      {"P", "P", CALL_ALLOWED, false, "", "", ""},
      {"O", "", CALL_ALLOWED, false, "0321", "1405", ""},
  });
  EXPECT_EQ(Replayed(300),
            (Lines{
                "CIDLOG: *DATE*12252024*TIME*0456*LINE*POTS*NMBR*4165550100*MESG*NONE*NAME*JOHN SMITH*",
                "HUPLOG: *DATE*12252024*TIME*0457*LINE*POTS*NMBR*6135550199*MESG*NONE*NAME*SPAM CALLER*",
                "CIDLOG: *DATE*12252024*TIME*0458*LINE*-*NMBR*6135550198*MESG*NONE*NAME*SPAM TOO*",
                "CIDLOG: *DATE*12252024*TIME*0459*LINE*-*NMBR*4165550123*MESG*NONE*NAME*MOM*",
                "CIDLOG: *DATE*03212024*TIME*1405*LINE*-*NMBR*PRIVATE*MESG*NONE*NAME*PRIVATE*",
                "CIDLOG: *DATE*03212024*TIME*1405*LINE*-*NMBR*OUT-OF-AREA*MESG*NONE*NAME*NO NAME*",
            }));
  // The newest only, still oldest first.
  EXPECT_EQ(Replayed(2),
            (Lines{
                "CIDLOG: *DATE*03212024*TIME*1405*LINE*-*NMBR*PRIVATE*MESG*NONE*NAME*PRIVATE*",
                "CIDLOG: *DATE*03212024*TIME*1405*LINE*-*NMBR*OUT-OF-AREA*MESG*NONE*NAME*NO NAME*",
            }));
}

TEST_F(NcidHistoryReplay, NoLogAnEmptyOneAndTheCallLogUntilThereIsAHistory) {
  // Neither file: "253 No Call log".
  EXPECT_EQ(Replayed(300), Lines{"none"});
  // A call log and no history yet (the first start is importing it).
  Write("call_log.txt", CallLine("4165550100", "12/25/23", "04:56", "JOHN SMITH") + "\r\n");
  EXPECT_EQ(Replayed(300),
            Lines{"CIDLOG: *DATE*12252023*TIME*0456*LINE*-*NMBR*4165550100*MESG*NONE*NAME*JOHN SMITH*"});
  // Once imported, the history's row is the same call.
  Record({});
  EXPECT_EQ(Replayed(300),
            Lines{"CIDLOG: *DATE*12252023*TIME*0456*LINE*-*NMBR*4165550100*MESG*NONE*NAME*JOHN SMITH*"});
}

TEST_F(NcidHistoryReplay, AHistoryWithoutCallsIsAnEmptyLog) {
  Record({});
  EXPECT_EQ(Replayed(300), Lines{});
}

}  // namespace
