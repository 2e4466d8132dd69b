// What an NCID client sends: lines ending with LF (a CR before it dropped),
// each one of the few requests a feature-set-1 server answers. Nothing a
// client sends can reach a list, a setting or the modem: a line is only ever
// one of the kinds below, and everything else is ignored.
//
// Pure; any thread. The splitter belongs to one connection.
#pragma once

#include <cstddef>
#include <string>

// A longer line closes its connection: no client of the protocol sends one.
constexpr size_t kNcidLineMax = 1024;

enum NcidRequestKind {
  NCID_IGNORED,      // empty, unknown, or a server's line sent back
  NCID_HELLO_IDENT,  // "HELLO: IDENT: <who>": text is who
  NCID_HELLO_NO_LOG, // "HELLO: CMD: no_log": no call log at start-up
  NCID_HELLO_OTHER,  // any other "HELLO: " line
  NCID_MESSAGE,      // "MSG: <text>" with some text: text is it
  NCID_REQ_YO,       // "REQ: YO", answered "ACK: REQ: YO"
};

struct NcidRequest {
  NcidRequestKind kind = NCID_IGNORED;
  std::string text;
};

// One line without its line end.
NcidRequest ParseNcidClientLine(const char* line, size_t length);

// Cuts a connection's bytes into lines.
class NcidLineSplitter {
 public:
  // Gives each complete line to take(line, length, context) in order; false
  // as soon as a line grows past kNcidLineMax (the rest is not looked at).
  using Take = void (*)(const char* line, size_t length, void* context);
  bool Put(const char* data, size_t count, Take take, void* context);

 private:
  std::string line_;
};
