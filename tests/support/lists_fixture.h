// A data folder with the three list files (and an area-code file when a test
// writes one), opened the way start-up opens them, with a recording UI and
// the local clock pinned to 21 March 2024, 14:05:00 (TZ=UTC).
//
// Tests write the files they need with Write(), then call Open(). TearDown
// closes the lists (writing back what changed) and undoes every seam.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/session.h"
#include "support/recording_front_end.h"
#include "support/temp_dir.h"

struct MemFile;

class ListsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void Write(const std::string& name, const std::string& bytes);
  std::string Read(const std::string& name) const;
  // Names "areacodes.txt" in the data folder as the area-code file.
  void UseAreaCodes(const std::string& bytes);
  // OpenLists, then the boxes it showed are kept in ui.boxes.
  void Open();
  // The program log's texts without their "[MM/DD/YY HH:MM:SS] " prefix.
  std::vector<std::string> LogTexts() const;
  // The list view's lines without their "[HH:MM:SS] " time stamp.
  std::vector<std::string> ListTexts();

  // The test's own session, zeroed: the lists are its.
  Session session{};
  TempDir dir;
  RecordingFrontEnd ui;
};

// The call-log line as the writer lays it out: number, blanks to column 26, date,
// two blanks, time, two blanks, name.
std::string CallLine(const std::string& number, const std::string& date, const std::string& time,
                     const std::string& name);

// A memory file with no path holding bytes, positioned at its start.
MemFile* MemFromBytes(const std::string& bytes);
