// The lines an NCID client reads, byte for byte as NCID's own server sends
// them to its clients, the lines a client sends, and the [network] settings.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "app/network_settings.h"
#include "net/ncid_client_line.h"
#include "net/ncid_lines.h"
#include "support/call_outcome.h"

namespace {

// Builds the outcome most tests here start from. The block's own date and time, 1225 and 0456, and
// the local clock, 12/25/26 and 04:56:13, name the same minute, so a test that wants to know which
// of the two was used has to change one of them first.
CallOutcome Outcome(const char* number, const char* name, CallDecision decision,
                    bool answered, const char* line = "POTS") {
  return MakeOutcome({number, name, decision, answered, "1225", "0456", line, "12/25/26", "04:56:13"});
}

struct CallCase {
  const char* what;
  CallOutcome outcome;
  const char* line;
};

// Only a call both blocked and answered starts with HUP; blocked without an answer is still a CID
// line. The one-letter values P, O and A become words in the number and in the name alike. Empty
// values differ by field: the number becomes PRIVATE, the name NO NAME and the line's name a
// single hyphen.
TEST(NcidLines, CallLinesAreTheServersOwn) {
  const CallCase cases[] = {
      {"rang through", Outcome("4165550100", "JOHN SMITH", CALL_ALLOWED, false),
       "CID: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*4165550100*MESG*NONE*NAME*JOHN SMITH*"},
      {"a friend rings too", Outcome("4165550123", "TELEMARKETER", CALL_FRIEND, false),
       "CID: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*4165550123*MESG*NONE*NAME*TELEMARKETER*"},
      {"blocked and hung up", Outcome("6135550199", "SPAM CALLER", CALL_BLOCKED, true),
       "HUP: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*6135550199*MESG*NONE*NAME*SPAM CALLER*"},
      {"blocked but not answered rang through",
       Outcome("6135550199", "SPAM CALLER", CALL_BLOCKED, false),
       "CID: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*6135550199*MESG*NONE*NAME*SPAM CALLER*"},
      {"private", Outcome("P", "P", CALL_ALLOWED, false),
       "CID: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*PRIVATE*MESG*NONE*NAME*PRIVATE*"},
      {"out of area", Outcome("O", "O", CALL_ALLOWED, false),
       "CID: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*OUT-OF-AREA*MESG*NONE*NAME*OUT-OF-AREA*"},
      {"anonymous", Outcome("A", "A", CALL_ALLOWED, false),
       "CID: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*ANONYMOUS*MESG*NONE*NAME*ANONYMOUS*"},
      {"withheld number sent as nothing", Outcome("", "JOHN", CALL_ALLOWED, false),
       "CID: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*PRIVATE*MESG*NONE*NAME*JOHN*"},
      {"no name", Outcome("4165550101", "", CALL_ALLOWED, false),
       "CID: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*4165550101*MESG*NONE*NAME*NO NAME*"},
      {"no line's name", Outcome("4165550100", "JOHN SMITH", CALL_ALLOWED, false, ""),
       "CID: *DATE*12252026*TIME*0456*LINE*-*NMBR*4165550100*MESG*NONE*NAME*JOHN SMITH*"},
  };
  for (const CallCase& c : cases) {
    // The line end is added here and the whole string compared, so a missing or doubled CR LF
    // fails along with a wrong field.
    EXPECT_EQ(NcidCallLine(c.outcome), std::string(c.line) + "\r\n") << c.what;
  }
}

// An empty date and an unusable time each fall back to the local clock: 01/02/27 gives 01022027,
// and 13:14:15 gives 1314 with the seconds dropped.
TEST(NcidLines, ABlockWithoutDateOrTimeTakesTheLocalClocks) {
  CallOutcome outcome = Outcome("4165550100", "JOHN SMITH", CALL_ALLOWED, false);
  outcome.call.date[0] = '\0';
  // Not empty but no time either, so checking for an empty string alone would not pass.
  std::snprintf(outcome.call.time, sizeof outcome.call.time, "9x");
  std::snprintf(outcome.localDate, sizeof outcome.localDate, "01/02/27");
  std::snprintf(outcome.localTime, sizeof outcome.localTime, "13:14:15");
  EXPECT_EQ(NcidCallLine(outcome),
            "CID: *DATE*01022027*TIME*1314*LINE*POTS*NMBR*4165550100*MESG*NONE*NAME*JOHN "
            "SMITH*\r\n");
}

// Unlike a call line, a ring line keeps the colons and seconds of its time. The count is written
// as given, 0 included, and an empty line's name becomes a hyphen as it does for calls.
TEST(NcidLines, RingLines) {
  EXPECT_EQ(NcidRingLine("POTS", 1, "04:56:13"), "CIDINFO: *LINE*POTS*RING*1*TIME*04:56:13*\r\n");
  EXPECT_EQ(NcidRingLine("", 0, "04:56:37"), "CIDINFO: *LINE*-*RING*0*TIME*04:56:37*\r\n");
}

// Text without fields gets a full set made from the local date and time. Text that brings its own
// after ### keeps them, and only the ### turns into ***. In the last case the star and the
// carriage return both become underscores, so the first star in the line is the one that opens the
// fields, at the thirteenth character.
TEST(NcidLines, MessagesGetTheServersFieldsOrKeepTheirOwn) {
  EXPECT_EQ(NcidMessageLine("hello from a raw client", "12/25/26", "04:59:02"),
            "MSG: hello from a raw client ***DATE*12252026*TIME*0459*NAME*NO NAME*NMBR*NO-NUMBER"
            "*LINE*NO-LINE*MTYPE*-*\r\n");
  // The message's 1201 must survive although the clock passed in says 04:59, which shows that no
  // second set of fields is added.
  EXPECT_EQ(NcidMessageLine("note with fields ###DATE*12252026*TIME*1201*NAME*ALICE*NMBR*"
                            "4165550142*LINE*CELL*MTYPE*IN*",
                            "12/25/26", "04:59:02"),
            "MSG: note with fields ***DATE*12252026*TIME*1201*NAME*ALICE*NMBR*4165550142*LINE*"
            "CELL*MTYPE*IN*\r\n");
  // A star in the text would start the fields early.
  EXPECT_EQ(NcidMessageLine("a * b\r", "12/25/26", "04:59:02").substr(0, 13), "MSG: a _ b_ *");
}

// The caller chooses the label, with its colon and space, and the record gives the rest: 12/25/26
// becomes 12252026 and 04:56 becomes 0456.
TEST(NcidLines, LoggedCallsAsTheReplaySendsThem) {
  CallRecord call{};
  std::snprintf(call.date, sizeof call.date, "12/25/26");
  std::snprintf(call.time, sizeof call.time, "04:56");
  std::snprintf(call.number, sizeof call.number, "4165550100");
  std::snprintf(call.name, sizeof call.name, "JOHN SMITH");
  EXPECT_EQ(NcidLoggedCallLine("CIDLOG: ", call, "POTS"),
            "CIDLOG: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*4165550100*MESG*NONE*NAME*JOHN "
            "SMITH*\r\n");
  std::snprintf(call.number, sizeof call.number, "6135550199");
  std::snprintf(call.name, sizeof call.name, "SPAM CALLER");
  EXPECT_EQ(NcidLoggedCallLine("HUPLOG: ", call, "POTS"),
            "HUPLOG: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*6135550199*MESG*NONE*NAME*SPAM "
            "CALLER*\r\n");
  // A record cut short keeps the line's shape.
  call.time[2] = '\0';
  // The cut turns the colon of 04:56 into the terminator, leaving 56 behind it in the buffer. The
  // missing minutes must come out as two spaces, not as those leftover digits. The first 34
  // characters end just after the star that follows the time, which proves that the next field
  // still starts in its place.
  EXPECT_EQ(NcidLoggedCallLine("CIDLOG: ", call, "").substr(0, 34),
            "CIDLOG: *DATE*12252026*TIME*04  *L");
}

// The real client's field pattern, as the protocol notes give it.
std::string ClientField(const std::string& line, const std::string& label) {
  // Finds the label anywhere in the line and returns its value, or a marker text that no expected
  // value can be mistaken for. The match points into the caller's line, so the value is copied out
  // as a string on return.
  std::smatch m;
  // A value is read only if it consists of word characters, spaces, @, _ or hyphens right up to
  // the closing star. In O'BRIEN the class stops at the apostrophe where a star is needed, so the
  // whole field fails to match rather than coming back shortened.
  std::regex pattern("\\*" + label + "\\*(\\*?\\??[@_\\w\\s-]+)\\*");
  if (!std::regex_search(line, m, pattern)) return "<no match>";
  return m[1];
}

// The line's name and the number have their punctuation replaced, one underscore for each
// character: +1 (416) 555 becomes _1 _416_ 555. The name loses only stars and control characters,
// as in BOB_SMITH and A_B, and keeps its apostrophes, commas and dots. The escape character's
// literal is split before the B because a hex escape would otherwise take the B as another digit.
TEST(NcidLines, PunctuatedValuesNeverLeadTheClientAstray) {
  struct Case {
    const char* line;
    const char* number;
    const char* name;
    // What the client takes from each field.
    const char* lineField;
    const char* numberField;
    const char* nameField;
  } const cases[] = {
      {"POTS", "4165550100", "O'BRIEN, J.R.", "POTS", "4165550100", "<no match>"},
      {"POTS", "4165550100", "BOB*SMITH", "POTS", "4165550100", "BOB_SMITH"},
      {"HOME*2", "+1 (416) 555", "JOHN", "HOME_2", "_1 _416_ 555", "JOHN"},
      {"O'FFICE", "41#6", "A\x1b" "B", "O_FFICE", "41_6", "A_B"},
  };
  for (const Case& c : cases) {
    CallOutcome outcome = Outcome(c.number, c.name, CALL_ALLOWED, false, c.line);
    std::string line = NcidCallLine(outcome);
    EXPECT_EQ(ClientField(line, "LINE"), c.lineField) << line;
    EXPECT_EQ(ClientField(line, "NMBR"), c.numberField) << line;
    EXPECT_EQ(ClientField(line, "NAME"), c.nameField) << line;
    // Every field is still where a client looks for it, and the line ends once.
    EXPECT_EQ(ClientField(line, "MESG"), "NONE") << line;
    // The first carriage return has to be the second last character, so none can have slipped in
    // from a value.
    EXPECT_EQ(line.find('\r'), line.size() - 2) << line;
  }
  // The name is the last field: its punctuation stays, and only the star
  // the real client leaves on it shows.
  EXPECT_NE(NcidCallLine(Outcome("4165550100", "O'BRIEN, J.R.", CALL_ALLOWED, false))
                .find("*NAME*O'BRIEN, J.R.*\r\n"),
            std::string::npos);
}

// The text is what remains for the server to use, and is empty for the kinds that carry none.
struct RequestCase {
  const char* line;
  NcidRequestKind kind;
  const char* text;
};

// Commands must match exactly: a trailing space turns no_log into some other HELLO, and REQ: YO!
// is not REQ: YO. A message without text is ignored. So are CID and CALL lines, which means a
// client cannot make a call appear on the other clients' screens.
TEST(NcidClientLine, EachLineIsOneRequestOrNothing) {
  const RequestCase cases[] = {
      {"HELLO: IDENT: client ncid (NCID) 1.6", NCID_HELLO_IDENT, "client ncid (NCID) 1.6"},
      {"HELLO: CMD: no_log", NCID_HELLO_NO_LOG, ""},
      {"HELLO: CMD: no_log ", NCID_HELLO_OTHER, ""},
      {"HELLO: CMD: other", NCID_HELLO_OTHER, ""},
      {"MSG: hello from a raw client", NCID_MESSAGE, "hello from a raw client"},
      {"MSG: ", NCID_IGNORED, ""},
      {"REQ: YO", NCID_REQ_YO, ""},
      {"REQ: YO!", NCID_IGNORED, ""},
      {"REQ: INFO 6135550199&&SPAM CALLER&&POTS", NCID_IGNORED, ""},
      {"REQ: RELOAD", NCID_IGNORED, ""},
      {"CID: *DATE*12252026*TIME*0456*LINE*POTS*NMBR*1*MESG*NONE*NAME*FAKE CID*", NCID_IGNORED,
       ""},
      {"CALL: ###DATE12251203...CALLIN...LINEVOIP...NMBR4165550777...NAMEGW CALLER+++",
       NCID_IGNORED, ""},
      {"FOO: bar", NCID_IGNORED, ""},
      {"", NCID_IGNORED, ""},
  };
  for (const RequestCase& c : cases) {
    NcidRequest request = ParseNcidClientLine(c.line, std::strlen(c.line));
    EXPECT_EQ(request.kind, c.kind) << c.line;
    EXPECT_EQ(request.text, c.text) << c.line;
  }
}

// The callback handed to the splitter. The last argument must be the address of a vector of
// strings. Each line is copied by its length, so it outlasts the splitter's buffer and needs no
// terminator.
void Collect(const char* line, size_t length, void* lines) {
  static_cast<std::vector<std::string>*>(lines)->emplace_back(line, length);
}

// The first write ends in the middle of a word, 18 bytes of a whole line and 8 of the next. The
// splitter has to keep those 8 until the second write brings the rest.
TEST(NcidClientLine, LinesAreCutAtLineFeedsWhateverTheWrites) {
  NcidLineSplitter splitter;
  std::vector<std::string> lines;
  ASSERT_TRUE(splitter.Put("MSG: first of two\nMSG: sec", 26, Collect, &lines));
  ASSERT_TRUE(splitter.Put("ond of two\r\n\r\nREQ: YO", 21, Collect, &lines));
  // Both kinds of line end are cut off, and the blank line is passed on as an empty string. REQ:
  // YO is held back, since its line feed has not come.
  EXPECT_EQ(lines, (std::vector<std::string>{"MSG: first of two", "MSG: second of two", ""}));
  ASSERT_TRUE(splitter.Put("\n", 1, Collect, &lines));
  EXPECT_EQ(lines.back(), "REQ: YO");
}

// The limit counts the text without its line end, so kNcidLineMax characters fit even with CR LF
// after them. One more character is refused without waiting for a line feed, or a client that
// sends none could fill memory.
TEST(NcidClientLine, ALineLongerThanTheLimitIsRefused) {
  struct Case {
    size_t length;
    const char* end;
    bool fits;
  } const cases[] = {
      {kNcidLineMax, "\r\n", true},
      {kNcidLineMax, "\n", true},
      {kNcidLineMax + 1, "\n", false},
      {kNcidLineMax + 1, "", false},
      {kNcidLineMax + 2, "", false},
  };
  for (const Case& c : cases) {
    NcidLineSplitter splitter;
    std::vector<std::string> lines;
    std::string bytes = std::string(c.length, 'x') + c.end;
    // Byte by byte, as a slow sender's arrive.
    bool fits = true;
    // Once a byte is refused the rest are not offered, so a later success cannot hide the refusal.
    for (char b : bytes) fits = fits && splitter.Put(&b, 1, Collect, &lines);
    EXPECT_EQ(fits, c.fits) << c.length << " " << std::strlen(c.end);
  }
}

TEST(NetworkSettings, ListenAddresses) {
  struct Case {
    const char* text;
    bool valid;
    uint32_t address;
    uint16_t port;
  } const cases[] = {
      {"127.0.0.1:3333", true, 0x7F000001u, 3333},
      {"192.168.1.10:3334", true, 0xC0A8010Au, 3334},
      {"0.0.0.0:65535", true, 0, 65535},
      {"192.168.1.10:0", false, 0, 0},
      {"192.168.1.10:65536", false, 0, 0},
      {"192.168.1.10", false, 0, 0},
      {"192.168.1:3333", false, 0, 0},
      {"192.168.1.256:3333", false, 0, 0},
      {"192.168.1.1.1:3333", false, 0, 0},
      {" 192.168.1.10:3333", false, 0, 0},
      {"192.168.1.10:+3333", false, 0, 0},
      {"192.168.1.10:3333x", false, 0, 0},
      {"localhost:3333", false, 0, 0},
  };
  for (const Case& c : cases) {
    uint32_t address = 1;
    uint16_t port = 1;
    EXPECT_EQ(ParseListen(c.text, &address, &port) == 1, c.valid) << c.text;
    if (c.valid) {
      EXPECT_EQ(address, c.address) << c.text;
      EXPECT_EQ(port, c.port) << c.text;
    }
  }
}

// One settings object goes through all four parses, so each parse must also clear what the one
// before it left.
TEST(NetworkSettings, AllowedAddressesAndNetworks) {
  NetworkSettings settings;
  ParseNetworkSettings("", "", 0, &settings);
  EXPECT_FALSE(settings.ncid);
  EXPECT_EQ(settings.listenAddress, kNetLoopback);
  EXPECT_EQ(settings.listenPort, 3333);
  EXPECT_TRUE(NetAllowed(settings, 0x7F000001u));
  EXPECT_TRUE(NetAllowed(settings, 0x7F000002u));
  EXPECT_FALSE(NetAllowed(settings, 0xC0A80105u));

  // Commas and spaces both separate entries. Two are usable, and three are counted as rejected:
  // bad, the prefix 33 and the prefix 0x. Reading 0x as 0 would let in every address.
  ParseNetworkSettings("192.168.1.10:3333", "192.168.1.0/24, 10.0.0.7 bad 10.1.0.0/33,0.0.0.0/0x",
                       1, &settings);
  EXPECT_TRUE(settings.ncid);
  EXPECT_EQ(settings.allowRejected, 3);
  struct Case {
    uint32_t address;
    bool allowed;
  } const cases[] = {
      {0xC0A80105u, true},  {0xC0A801FFu, true}, {0xC0A80205u, false},
      {0x0A000007u, true},  {0x0A000008u, false},
      // The user's list replaces loopback.
      {0x7F000001u, false},
  };
  for (const Case& c : cases) EXPECT_EQ(NetAllowed(settings, c.address), c.allowed) << c.address;

  ParseNetworkSettings("", "0.0.0.0/0", 2, &settings);
  EXPECT_FALSE(settings.ncid) << "only 1 switches it on";
  EXPECT_TRUE(NetAllowed(settings, 0xC0A80205u));

  ParseNetworkSettings("nonsense", "nothing/usable", 1, &settings);
  EXPECT_FALSE(settings.listenValid);
  EXPECT_TRUE(NetAllowed(settings, 0x7F000001u)) << "nothing usable keeps loopback";
  // This address was let in by the /0 just before, so the old list must be gone.
  EXPECT_FALSE(NetAllowed(settings, 0xC0A80205u));
}

TEST(NetworkSettings, AddressTexts) {
  // Room for the longest address, 15 characters, and its terminator.
  char text[16];
  Ipv4Text(0xC0A8010Au, text);
  EXPECT_STREQ(text, "192.168.1.10");
  Ipv4Text(0xFFFFFFFFu, text);
  EXPECT_STREQ(text, "255.255.255.255");
}

}  // namespace
