// LookupAreaCode over any area-code file, and ExpandTabs on its lines.
//
// The input's first line (up to the first LF) is the caller's number; the
// rest is the area-code file, written to the private folder, named in
// areaCodePath and opened by OpenLists as at start-up. The lookup's
// answer and the description it logs (in the list view and in the program
// log) are compared with a plain model of the file rules; ExpandTabs is
// compared with a model of the tab stops for every line and many sizes, into
// a buffer of exactly that size.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/session.h"
#include "base/log.h"
#include "base/front_end.h"
#include "fuzz_support.h"
#include "lists/list_files.h"
#include "lists/lookups.h"
#include "lists/memfile.h"
#include "platform/file.h"

namespace {

// The fuzzer's session: its data folder holds the area-code file.
Session session{};

// Keeps the lines the core puts into the main window's list.
class ListRecorder : public FrontEnd {
 public:
  void ListAddLine(const char* text) override { lines.push_back(text); }
  std::vector<std::string> lines;
};

ListRecorder gUi;

std::string ModelExpand(const std::string& source, int size) {
  std::string out;
  if (size <= 0) return out;
  size_t limit = static_cast<size_t>(size - 1);
  for (char c : source) {
    if (out.size() >= limit) break;
    if (c == '\t') {
      size_t blanks = 8 - out.size() % 8;
      while (blanks-- > 0 && out.size() < limit) out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The pieces the line reader gives with its count of 128.
std::vector<std::string> Pieces(const std::string& content) {
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at < content.size()) {
    size_t end = at;
    while (end < content.size() && content[end] != '\r' && content[end] != '\n') end++;
    if (end - at > 127) end = at + 127;
    pieces.push_back(content.substr(at, end - at));
    at = end;
    while (at < content.size() && (content[at] == '\r' || content[at] == '\n')) at++;
  }
  return pieces;
}

// The model's answer, and the description it logs ("" for none; found tells).
int ModelLookup(const std::string& number, const std::string& content, std::string* description,
                bool* found) {
  *found = false;
  std::string code;
  if (number.size() == 10) code = number.substr(0, 3);
  if (number.size() == 11 && number[0] == '1') code = number.substr(1, 3);
  if (code.empty()) return 0;
  for (const std::string& piece : Pieces(content)) {
    std::string line = piece.c_str();  // a NUL ends the line's text
    if (line.empty() || line[0] == ';') continue;
    std::string expanded = ModelExpand(line, 256);
    if (expanded.size() < 26) continue;
    if (line.compare(0, 3, code) == 0) {
      *found = true;
      *description = expanded.substr(24);
      break;
    }
  }
  int value = 0;
  for (size_t i = 0; i < 3 && code[i] >= '0' && code[i] <= '9'; i++) value = value * 10 + (code[i] - '0');
  return value;
}

void CheckExpandTabs(const std::string& line) {
  static const int kSizes[] = {1, 2, 3, 8, 9, 16, 25, 26, 27, 128, 255, 256, 1100};
  for (int size : kSizes) {
    std::unique_ptr<char[]> destination(new char[size]);
    ExpandTabs(line.c_str(), destination.get(), size);
    std::string expected = ModelExpand(line.c_str(), size);
    if (expected != std::string(destination.get(), strnlen(destination.get(), size))) {
      FuzzFail("ExpandTabs(" + FuzzShow(line) + ", " + std::to_string(size) + ") gave " +
               FuzzShow(std::string(destination.get(), strnlen(destination.get(), size))) +
               ", the tab stops say " + FuzzShow(expected));
    }
    FuzzCheck(std::memchr(destination.get(), 0, size) != nullptr, "ExpandTabs terminates");
  }
  char untouched = 'x';
  ExpandTabs(line.c_str(), &untouched, 0);
  FuzzCheck(untouched == 'x', "ExpandTabs with no room writes nothing");
}

void CheckLookup(const std::string& number, const std::string& content, const std::string& logPath) {
  gUi.lines.clear();
  PlatFileDelete(logPath.c_str());
  std::string description;
  bool found = false;
  int expected = ModelLookup(number, content, &description, &found);
  int got = LookupAreaCode(session, number.c_str());
  if (got != expected) {
    FuzzFail("LookupAreaCode(" + FuzzShow(number) + ") gave " + std::to_string(got) +
             ", the rules say " + std::to_string(expected));
  }
  std::string shown = description.substr(0, kLogMessageMax);
  std::vector<std::string> wanted;
  if (found) wanted.push_back("[14:05:00] " + shown);
  if (gUi.lines != wanted) {
    FuzzFail("LookupAreaCode(" + FuzzShow(number) + ") showed " +
             (gUi.lines.empty() ? std::string("nothing") : FuzzShow(gUi.lines[0])) +
             ", the rules say " + (found ? FuzzShow(wanted[0]) : std::string("nothing")));
  }
  std::string log = FuzzReadFile(logPath);
  std::string logWanted = found ? "[03/21/24 14:05:00] " + shown + "\r\n" : "";
  if (log != logWanted) {
    FuzzFail("the program log holds " + FuzzShow(log) + ", the rules say " + FuzzShow(logWanted));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzPinClock();
  SetFrontEnd(&gUi);
  std::snprintf(session.app.dataFolder, sizeof session.app.dataFolder, "%s/",
                FuzzFolder().c_str());
  LogSetFolder(session.app.dataFolder);
  std::snprintf(session.app.areaCodePath, sizeof session.app.areaCodePath, "%s",
                FuzzPath("areacodes.txt").c_str());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t lf = input.find('\n');
  std::string number = input.substr(0, lf);
  number.resize(std::strlen(number.c_str()));  // the number is a C string
  std::string content = lf == std::string::npos ? std::string() : input.substr(lf + 1);

  // Opened with the lists, as at start-up (the three list files of the data
  // folder are made empty on the first run and stay so).
  FuzzWriteFile(session.app.areaCodePath, content.data(), content.size());
  OpenLists(session);
  FuzzCheck(session.app.areaCodes != nullptr &&
                mlength(session.app.areaCodes) == static_cast<int32_t>(content.size()),
            "the area-code file opens whole");

  const std::string logPath = FuzzPath("vexor_log.txt");
  CheckLookup(number, content, logPath);
  // Each lookup scans from the start, wherever the last one stopped.
  CheckLookup(number, content, logPath);
  // The same number with the long-distance 1, and the code of each of the
  // first lines with a number of its own, so entries are found often.
  if (number.size() == 10) CheckLookup("1" + number, content, logPath);
  std::vector<std::string> pieces = Pieces(content);
  for (size_t i = 0; i < pieces.size() && i < 4; i++) {
    std::string code = std::string(pieces[i].c_str()).substr(0, 3);
    if (code.size() == 3) CheckLookup(code + "5550199", content, logPath);
  }
  for (const std::string& piece : pieces) CheckExpandTabs(piece);
  CheckExpandTabs(input);

  CloseLists(session);
  FuzzCheck(session.app.areaCodes == nullptr, "CloseLists releases the area codes");
  PlatFileDelete(logPath.c_str());
  return 0;
}
