// vexord killed by SIGKILL at random moments while the modem brings calls:
// whatever the moment, the history stays a sound database and every call of
// the call log has exactly one row, with its outcome when the run wrote it.
// Each seed is a CTest case of its own, so they run side by side; the soak
// of a thousand kills is bench/soak_history_kills.cpp.
#include <gtest/gtest.h>

#include "support/history_kills.h"
#include "support/temp_dir.h"

namespace {

constexpr int kRounds = 16;

class HistoryKills : public ::testing::TestWithParam<unsigned> {};

TEST_P(HistoryKills, EveryCallOfTheCallLogHasOneRowInASoundFile) {
  TempDir dir;
  ModemSim sim(dir.path());
  ASSERT_TRUE(sim.Running());
  VexorRun run(dir.path());
  KillRounds rounds(run, sim, GetParam());
  std::string why;
  for (int i = 0; i < kRounds; i++) ASSERT_TRUE(rounds.Round(&why)) << "round " << i << ": " << why;
  KillCheck check = rounds.Check(&why);
  EXPECT_EQ(check.integrity, "ok");
  EXPECT_EQ(check.faults, std::vector<std::string>{}) << why;
  EXPECT_GT(check.lines, 0);
  EXPECT_GE(check.rows, check.lines);
}

INSTANTIATE_TEST_SUITE_P(Seeds, HistoryKills, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
