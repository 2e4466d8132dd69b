// What an NCID client sends, as the network server takes it.
//
// The input is one connection's bytes, given to the line splitter in
// pieces whose sizes the input's first byte picks (a slow sender's writes);
// each line is parsed as a request, and a message request is laid out as
// the MSG: line every client gets.
//
// Checked against a model: the lines are the input cut at LF with one CR
// before it dropped, in order, up to the first that is longer than 1024
// bytes, where the splitter refuses and the rest is not looked at; a
// request is exactly one of the kinds by the line's exact prefix, its text
// the rest of the line; a MSG: line begins "MSG: ", ends with its only CR
// LF, and holds no other control byte, and no "*" of the text before its
// fields' " ***" or the sender's own "***".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/ncid_client_line.h"
#include "net/ncid_lines.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

void Collect(const char* line, size_t length, void* lines) {
  static_cast<std::vector<std::string>*>(lines)->emplace_back(line, length);
}

bool Prefix(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

void CheckRequest(const std::string& line) {
  NcidRequest request = ParseNcidClientLine(line.data(), line.size());
  NcidRequestKind kind = NCID_IGNORED;
  std::string text;
  if (Prefix(line, "HELLO: IDENT: ")) {
    kind = NCID_HELLO_IDENT;
    text = line.substr(14);
  } else if (line == "HELLO: CMD: no_log") {
    kind = NCID_HELLO_NO_LOG;
  } else if (Prefix(line, "HELLO: ")) {
    kind = NCID_HELLO_OTHER;
  } else if (Prefix(line, "MSG: ") && line.size() > 5) {
    kind = NCID_MESSAGE;
    text = line.substr(5);
  } else if (line == "REQ: YO") {
    kind = NCID_REQ_YO;
  }
  Check(request.kind == kind);
  Check(request.text == text);
  if (kind != NCID_MESSAGE) return;

  std::string out = NcidMessageLine(request.text, "03/21/24", "14:05:00");
  Check(Prefix(out, "MSG: "));
  Check(out.size() >= 7 && out.compare(out.size() - 2, 2, "\r\n") == 0);
  for (size_t i = 0; i + 2 < out.size(); i++) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    Check(c >= 0x20 && c != 0x7F);
  }
  size_t given = request.text.find("###");
  size_t textEnd = given == std::string::npos ? request.text.size() : given;
  // The text keeps its length, its stars written as "_".
  Check(out.find('*') >= 5 + textEnd);
  Check(out.compare(5 + textEnd, given == std::string::npos ? 4 : 3,
                    given == std::string::npos ? " ***" : "***") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t piece = data[0] % 64 + 1;
  const char* bytes = reinterpret_cast<const char*>(data + 1);
  size_t count = size - 1;

  // The model, byte by byte: lines up to the first one too long, which is
  // refused as soon as its bytes show it (a CR right past the limit may
  // still be its line end).
  std::vector<std::string> expected;
  bool refused = false;
  size_t start = 0;
  for (size_t i = 0; i < count && !refused; i++) {
    if (bytes[i] == '\n') {
      std::string line(bytes + start, i - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      refused = line.size() > kNcidLineMax;
      if (!refused) expected.push_back(line);
      start = i + 1;
      continue;
    }
    size_t pending = i + 1 - start;
    refused = pending > kNcidLineMax + 1 || (pending == kNcidLineMax + 1 && bytes[i] != '\r');
  }

  NcidLineSplitter splitter;
  std::vector<std::string> lines;
  bool fits = true;
  for (size_t at = 0; at < count && fits; at += piece) {
    size_t n = count - at < piece ? count - at : piece;
    fits = splitter.Put(bytes + at, n, Collect, &lines);
  }
  Check(fits == !refused);
  Check(lines == expected);
  for (const std::string& line : lines) CheckRequest(line);
  return 0;
}
