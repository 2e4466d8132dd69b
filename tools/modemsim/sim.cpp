/*
 * Plays the modem end of a serial line, turning host bytes and control commands into timed output.
 * HostBytes cuts input into lines for RunCommandLine, while ControlCommand changes the same Sim,
 * starts calls or injects bytes. None of them writes to the wire: they queue Outputs in
 * sim.pending, sorted by due time. The caller asks NextDue when to wake, then TakeDue for the
 * bytes. Silent mode and caller-ID reporting are tested again when an output falls due, so a
 * change made in between still counts. The number in sim.call ties a call's outputs together, so
 * answering or ending it removes the rest.
 */
#include "sim.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "platform/clock.h"

// Written by hand, not derived from the parser: a verb, key or default changed in ControlCommand,
// SetCommand or Sim has to be changed here too.
const char* const kControlHelp =
    "Control commands (one a line; each is answered by one line, \"ok ...\" or \"error ...\"):\n"
    "  ring NUMBER [NAME...]  ring the line: RING, the caller-ID block (while reporting\n"
    "                         is on: AT#CID=1, AT+VCID=1 or 'set cid on'), then RING every\n"
    "                         interval until the line goes off hook or the rings are done.\n"
    "                         NUMBER may be P (private) or O (out of area); without NAME\n"
    "                         the block has no NAME line (a number-only call).\n"
    "  stop                   stop ringing (the caller hangs up)\n"
    "  send TEXT              send TEXT and CR LF\n"
    "  raw TEXT               send exactly the bytes of TEXT; escapes \\r \\n \\t \\\\ \\xHH\n"
    "  reply TEXT             answer the next command with the line TEXT (escapes as raw)\n"
    "                         instead of its result\n"
    "  reject [COMMAND...]    answer each COMMAND (a whole line, any case; several are\n"
    "                         separated by blanks) with ERROR; without one: reject nothing\n"
    "  silent on|off          on: no echo, no results, no RING or caller-ID output\n"
    "  vanish                 close the device, like a USB modem unplugged\n"
    "  return                 after vanish: a new device behind the same --link path,\n"
    "                         like the modem plugged in again (echo on, on hook, caller\n"
    "                         ID as at start); answers \"ok DEVICE\"\n"
    "  set echo on|off        command echo (also ATE0 / ATE1)\n"
    "  set cid on|off         caller-ID reporting (also AT#CID=n / AT+VCID=n)\n"
    "  set style spaced|tight \"DATE = 0321\" or \"DATE=0321\"\n"
    "  set numberkey NMBR|DDN|DDN_NMBR  keyword of the number line\n"
    "  set cidwith any|#CID|+VCID|%CCID  the caller-ID command that works (default\n"
    "                         any: each of AT#CID=n, AT+VCID=n, AT%CCID=n); with one\n"
    "                         named, the others are answered OK and do nothing\n"
    "  set date MMDD|now      date of the caller-ID block (default: today)\n"
    "  set time HHMM|now      time of the caller-ID block (default: now)\n"
    "  set rings N            RINGs per call, the first included (default 4)\n"
    "  set interval MS        time between RINGs (default 6000)\n"
    "  set ciddelay MS        first RING to the caller-ID block (default 500)\n"
    "  set namedelay MS       the block's other lines to its NAME line (default 0)\n"
    "  set delay MS           before the echo and the result of each command (default 0)\n"
    "  status                 the modem's state in one line\n"
    "  help                   this text\n"
    "  quit                   end the simulator\n";

// Due times, callEnds and transcript stamps all come from this clock, so they can be compared
// directly. The wall clock is read only for the DATE and TIME fields.
long long NowMs() { return PlatMonotonicMs(); }

// The result is printable ASCII on a single line, which keeps a transcript entry whole whatever
// the bytes were. The backslash is itself escaped so that Unescape can restore the input: the
// bytes 'A' and 0x07 become A\x07, and a real backslash becomes two.
std::string Escape(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c < 0x20 || c > 0x7E) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// On false, bytes holds whatever was decoded before the bad escape, so callers must drop it.
bool Unescape(const std::string& text, std::string* bytes) {
  bytes->clear();
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (c != '\\') {
      *bytes += c;
      continue;
    }
    // Steps onto the character after the backslash; a backslash at the very end has none and is an
    // error.
    if (++i >= text.size()) return false;
    switch (text[i]) {
      case 'r': *bytes += '\r'; break;
      case 'n': *bytes += '\n'; break;
      case 't': *bytes += '\t'; break;
      case '\\': *bytes += '\\'; break;
      case 'x': {
        // Exactly two hex digits are required. In "\x41" i is 1 at the 'x' and the size is 4, so 1
        // + 2 is still inside; "\x4" has size 3 and fails.
        if (i + 2 >= text.size()) return false;
        if (!std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
          return false;
        }
        *bytes += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
        // Skips the two digits; the loop's own i++ then moves past the second one.
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

// The stamp is the moment of writing, not the due time of an output. Callers pass untrusted bytes
// through Escape first, since a raw line feed in text would split the entry.
void Note(Sim& sim, const std::string& kind, const std::string& text) {
  if (!sim.transcript) return;
  std::string line = std::to_string(NowMs()) + " " + kind;
  if (!text.empty()) line += " " + text;
  line += "\n";
  // One write per line: a reader never sees half a line.
  PlatFileWrite(sim.transcript, line.data(), line.size());
}

namespace {

// Keeps pending ordered by due time, which NextDue (front is earliest) and TakeDue (stops at the
// first later one) depend on. The sort must be stable: an echo, its information lines and the
// final OK share one due time and have to leave in the order they were queued.
void Schedule(Sim& sim, Output output) {
  sim.pending.push_back(std::move(output));
  std::stable_sort(sim.pending.begin(), sim.pending.end(),
                   [](const Output& a, const Output& b) { return a.due < b.due; });
}

// A verbose result or information line: CR LF around it.
void Result(Sim& sim, long long due, const std::string& text) {
  // The call number stays 0, so a result survives when its own command, such as ATA, answers the
  // call and clears that call's outputs.
  Output o;
  o.due = due;
  o.bytes = "\r\n" + text + "\r\n";
  o.kind = "modem";
  Schedule(sim, o);
}

// Does nothing when the state is unchanged, so the transcript has one hook line per real change.
// Ring refuses to start a call off hook, so a call in progress can meet only the change to off
// hook here.
void SetHook(Sim& sim, bool offHook) {
  if (sim.offHook == offHook) return;
  sim.offHook = offHook;
  Note(sim, "hook", offHook ? "off" : "on");
  if (offHook && sim.call != 0) {
    // Answering ends the ringing: whatever the call had still to send is gone.
    int call = sim.call;
    sim.pending.erase(std::remove_if(sim.pending.begin(), sim.pending.end(),
                                     [call](const Output& o) { return o.call == call; }),
                      sim.pending.end());
    Note(sim, "call", "answered after " + std::to_string(sim.ringsHeard) + " rings");
    sim.call = 0;
  }
}

// Ends the current call without answering it; why becomes the first word of the transcript entry.
// With no call it does nothing, so callers need not test first. ringsHeard is kept, so status
// still shows the last call's count until the next Ring clears it.
void EndCall(Sim& sim, const char* why) {
  if (sim.call == 0) return;
  int call = sim.call;
  // Only outputs tagged with this call go. Command results, echoes and injected text carry 0, and
  // call is nonzero here.
  sim.pending.erase(std::remove_if(sim.pending.begin(), sim.pending.end(),
                                   [call](const Output& o) { return o.call == call; }),
                    sim.pending.end());
  Note(sim, "call", std::string(why) + " after " + std::to_string(sim.ringsHeard) + " rings");
  sim.call = 0;
}

// Reads digits from *at and leaves *at behind them. Without a digit it returns false but still
// sets *value to 0, which is how "ATE" comes to mean "ATE0" for callers that ignore the result.
bool ReadNumber(const std::string& body, size_t* at, int* value) {
  size_t start = *at;
  int v = 0;
  while (*at < body.size() && std::isdigit(static_cast<unsigned char>(body[*at]))) {
    v = v * 10 + (body[*at] - '0');
    // Clamping at each digit keeps v from overflowing however long the number is: the largest step
    // is 9999 * 10 + 9.
    if (v > 9999) v = 9999;
    (*at)++;
  }
  *value = v;
  return *at > start;
}

// at must not lie beyond the end of text, or the unsigned subtraction would wrap. Execute calls
// this only while at < body.size().
bool StartsWithNoCase(const std::string& text, size_t at, const char* prefix) {
  size_t n = std::char_traits<char>::length(prefix);
  return text.size() - at >= n && strncasecmp(text.c_str() + at, prefix, n) == 0;
}

// Runs the commands after "AT". Changes are made only when the whole line is
// valid, so a line with an error leaves the modem as it was.
bool Execute(Sim& sim, const std::string& body, std::vector<std::string>* info) {
  // A scratch copy that takes the settings while parsing goes on. Only echo and callerIdOn are
  // copied back at the end, so a command that changes another field needs its own line there. For
  // "E0V1#CID=1", next ends with echo off and callerIdOn on; for "E0E5" the 5 returns false and
  // sim.echo is untouched.
  Sim next = sim;
  // The hook is kept apart from next because SetHook must see the old state in sim to log the
  // change and end the ringing. The last hook command on the line wins.
  bool hookWanted = sim.offHook;
  bool reset = false;
  size_t at = 0;
  while (at < body.size()) {
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(body[at])));
    int value = 0;
    if (c == ' ') {
      at++;
    } else if (c == 'E' || c == 'H' || c == 'V' || c == 'Q' || c == 'L' || c == 'M' ||
               c == 'X' || c == 'I') {
      at++;
      // The result is ignored because the number is optional here. V, Q, L, M and X take any
      // number and change nothing, so "ATQ0V1X4" is simply answered OK.
      ReadNumber(body, &at, &value);
      if (c == 'E') {
        if (value > 1) return false;
        next.echo = value == 1;
      } else if (c == 'H') {
        if (value > 1) return false;
        hookWanted = value == 1;
      } else if (c == 'I') {
        if (value > 9) return false;
        if (value == 0) {
          info->push_back("MODEMSIM caller-ID modem simulator");
          info->push_back("Version 1.0, caller ID formats: DATE/TIME/NMBR/NAME");
        } else {
          info->push_back(std::to_string(value));
        }
      }
    } else if (c == 'Z') {
      // Parsing continues after Z, so later commands on the line build on the reset values:
      // "ATZE0" ends with echo off.
      at++;
      ReadNumber(body, &at, &value);
      reset = true;
      next.echo = true;
      next.callerIdOn = false;
      hookWanted = false;
    } else if (c == 'A') {
      at++;
      hookWanted = true;
    } else if (c == 'S') {
      at++;
      // The register number is required, but no register is stored: "S0=2" is accepted without
      // effect and "S0?" reads 000.
      if (!ReadNumber(body, &at, &value)) return false;
      if (at < body.size() && body[at] == '?') {
        at++;
        info->push_back("000");
      } else if (at < body.size() && body[at] == '=') {
        at++;
        ReadNumber(body, &at, &value);
      } else {
        return false;
      }
    } else if (c == '&') {
      // One letter and an optional number, such as &F or &C1, are accepted without effect.
      at++;
      if (at >= body.size() || !std::isalpha(static_cast<unsigned char>(body[at]))) return false;
      at++;
      ReadNumber(body, &at, &value);
    } else if (StartsWithNoCase(body, at, "#CID") || StartsWithNoCase(body, at, "+VCID") ||
               StartsWithNoCase(body, at, "%CCID")) {
      // The first character alone tells the three spellings apart, since the prefix has already
      // matched. The length of the fixed spelling also moves at past it.
      std::string spelling = body[at] == '#' ? "#CID" : (body[at] == '+' ? "+VCID" : "%CCID");
      at += spelling.size();
      // A modem that wants another spelling says OK and changes nothing.
      bool works = sim.cidWith.empty() || strcasecmp(sim.cidWith.c_str(), spelling.c_str()) == 0;
      if (at < body.size() && body[at] == '?') {
        at++;
        // Reads next rather than sim, so a query sees settings made earlier on the same line:
        // "AT#CID=1#CID?" reports 1 when #CID is the spelling that works.
        info->push_back(next.callerIdOn ? "1" : "0");
      } else if (at < body.size() && body[at] == '=') {
        at++;
        if (!ReadNumber(body, &at, &value)) return false;
        if (works) next.callerIdOn = value != 0;
      } else {
        return false;
      }
    } else {
      return false;
    }
  }
  sim.echo = next.echo;
  sim.callerIdOn = next.callerIdOn;
  // Must come before SetHook. With "ATZA" during ringing the call is logged as reset and is gone
  // when the hook goes off, so it is not logged as answered as well.
  if (reset) EndCall(sim, "reset");
  SetHook(sim, hookWanted);
  return true;
}

// sim.reject is a list separated by blanks, and an entry matches only a whole line of the same
// length: "ATE" does not reject "ATE0". An empty list rejects nothing, the end > at test skips
// doubled blanks, and a command that contains a blank cannot be listed.
bool Rejected(const Sim& sim, const std::string& line) {
  size_t at = 0;
  while (at < sim.reject.size()) {
    size_t end = sim.reject.find(' ', at);
    if (end == std::string::npos) end = sim.reject.size();
    if (end > at && line.size() == end - at &&
        strncasecmp(line.c_str(), sim.reject.c_str() + at, end - at) == 0) {
      return true;
    }
    at = end + 1;
  }
  return false;
}

// The command takes effect at once; only its echo and answer wait for delayMs.
void RunCommandLine(Sim& sim, const std::string& line) {
  Note(sim, "host", Escape(line));
  // The line is logged above but not executed: while silent, ATA does not answer a call and ATE0
  // does not change the echo.
  if (sim.silent || sim.vanished) return;
  long long due = NowMs() + sim.delayMs;
  // Queued before the command runs, so "ATE0" is itself still echoed and "ATE1" is not.
  if (sim.echo) {
    Output o;
    o.due = due;
    o.bytes = line + "\r";
    o.kind = "echo";
    o.text = Escape(line);
    Schedule(sim, o);
  }
  // A modem acts only on lines that begin with AT.
  if (line.size() < 2 || strncasecmp(line.c_str(), "AT", 2) != 0) return;
  // Only a line that begins with AT uses up the prepared reply. It goes ahead of the reject list
  // and replaces execution, so a command answered this way changes no setting.
  if (sim.replyPending) {
    sim.replyPending = false;
    Result(sim, due, sim.replyText);
    return;
  }
  if (Rejected(sim, line)) {
    Result(sim, due, "ERROR");
    return;
  }
  std::vector<std::string> info;
  // A bare "AT" gives an empty body, which Execute accepts, so it is answered OK. On failure the
  // information lines gathered so far are dropped and only ERROR is sent.
  if (!Execute(sim, line.substr(2), &info)) {
    Result(sim, due, "ERROR");
    return;
  }
  for (const std::string& text : info) Result(sim, due, text);
  Result(sim, due, "OK");
}

// The style is applied when Ring builds the block, so changing it later does not alter a block
// already queued.
std::string Field(const Sim& sim, const char* key, const std::string& value) {
  return std::string(key) + (sim.tight ? "=" : " = ") + value;
}

// "MMDD" and "HHMM" of one moment, as a modem's clock gives them.
void Today(std::string* date, std::string* time) {
  char dateText[9];  // "MM/DD/YY"
  char timeText[9];  // "HH:MM:SS"
  // From "03/21/..." and "14:05:09" the two-character pieces at offsets 0 and 3 give "0321" and
  // "1405".
  PlatLocalDateTime(dateText, timeText);
  *date = std::string(dateText, 2) + std::string(dateText + 3, 2);
  *time = std::string(timeText, 2) + std::string(timeText + 3, 2);
}

// Queues the whole call at once: all RINGs, the caller-ID block and perhaps a late NAME line. The
// block is queued even while reporting is off, because TakeDue decides when it falls due; a host
// that turns reporting on between the first RING and the block still gets it.
std::string Ring(Sim& sim, const std::string& number, const std::string& name) {
  if (sim.vanished) return "error the modem has vanished";
  if (sim.offHook) return "error the line is off hook";
  // Clears the earlier call's outputs before a number is given out again. EndCall leaves sim.call
  // at 0, so successive calls can share a number, and a leftover output would be taken for part of
  // the new one.
  EndCall(sim, "replaced");
  sim.call++;
  if (sim.call <= 0) sim.call = 1;
  sim.ringsHeard = 0;
  long long now = NowMs();

  std::string today;
  std::string clock;
  Today(&today, &clock);
  std::string date = sim.date.empty() ? today : sim.date;
  std::string time = sim.time.empty() ? clock : sim.time;
  std::vector<std::string> fields = {Field(sim, "DATE", date), Field(sim, "TIME", time),
                                     Field(sim, sim.numberKey.c_str(), number)};

  // With the defaults the RINGs are due at 0, 6000, 12000 and 18000 ms after now, and the block at
  // 500 ms. They are queued ahead of the block, so with a ciddelay of 0 the first RING still
  // precedes it.
  for (int i = 0; i < sim.rings; i++) {
    Output o;
    // Widened before multiplying: the largest settings, 999 * 9999999, do not fit in a 32-bit int.
    o.due = now + static_cast<long long>(i) * sim.intervalMs;
    o.bytes = "\r\nRING\r\n";
    o.kind = "modem";
    o.ring = true;
    o.call = sim.call;
    Schedule(sim, o);
  }
  // The block between the first and the second RING, a blank line around it.
  // A late NAME line comes on its own, and closes the block.
  bool lateName = !name.empty() && sim.nameDelayMs > 0;
  Output block;
  block.due = now + sim.callerIdDelayMs;
  block.bytes = "\r\n";
  for (const std::string& f : fields) block.bytes += f + "\r\n";
  if (!name.empty() && !lateName) block.bytes += Field(sim, "NAME", name) + "\r\n";
  // The closing blank line belongs to whichever output ends the block, so here it is left for the
  // late NAME line to bring.
  if (!lateName) block.bytes += "\r\n";
  block.kind = "modem";
  block.callerId = true;
  block.call = sim.call;
  Schedule(sim, block);
  if (lateName) {
    Output late;
    late.due = block.due + sim.nameDelayMs;
    late.bytes = Field(sim, "NAME", name) + "\r\n\r\n";
    late.kind = "modem";
    late.callerId = true;
    late.call = sim.call;
    Schedule(sim, late);
  }
  // callEnds lies one interval after the later of the last RING and the last block output, so a
  // long ciddelay or namedelay is not cut off. With the defaults that is max(18000, 500) + 6000 =
  // 24000 ms after now.
  long long lastRing = now + static_cast<long long>(sim.rings > 0 ? sim.rings - 1 : 0) *
                                 sim.intervalMs;
  long long lastBlock = block.due + (sim.nameDelayMs > 0 ? sim.nameDelayMs : 0);
  // The caller gives up one interval after the last RING.
  sim.callEnds = std::max(lastRing, lastBlock) + sim.intervalMs;
  Note(sim, "call", Escape(number) + (name.empty() ? "" : " " + Escape(name)));
  return "ok ringing call " + std::to_string(sim.call);
}

// Leaves *flag alone when the word is not recognised.
bool OnOff(const std::string& value, bool* flag) {
  if (strcasecmp(value.c_str(), "on") == 0 || value == "1") {
    *flag = true;
    return true;
  }
  if (strcasecmp(value.c_str(), "off") == 0 || value == "0") {
    *flag = false;
    return true;
  }
  return false;
}

// Seven digits at most, so the value stays within 9999999 and atoi cannot overflow. SetCommand
// also uses it for the plain count of rings.
bool Milliseconds(const std::string& value, int* out) {
  if (value.empty() || value.size() > 7) return false;
  for (char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  *out = std::atoi(value.c_str());
  return true;
}

// Tests the shape only, not the calendar or the clock, so a date such as 1399 can be set.
bool Digits(const std::string& value, size_t count) {
  if (value.size() != count) return false;
  for (char c : value) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Each condition checks the key and the value together, so a bad value falls through to the same
// error as an unknown key and leaves the setting as it was. Keys and most words are matched with
// case; on and off are not. The ring, delay and style settings are read when a call is queued, so
// a call already ringing keeps its old ones.
std::string SetCommand(Sim& sim, const std::string& key, const std::string& value) {
  bool flag = false;
  int number = 0;
  if (key == "echo" && OnOff(value, &flag)) {
    sim.echo = flag;
  } else if (key == "cid" && OnOff(value, &flag)) {
    sim.callerIdOn = flag;
  } else if (key == "style" && (value == "spaced" || value == "tight")) {
    sim.tight = value == "tight";
  } else if (key == "numberkey" && (value == "NMBR" || value == "DDN" || value == "DDN_NMBR")) {
    sim.numberKey = value;
  } else if (key == "cidwith" &&
             (value == "any" || value == "#CID" || value == "+VCID" || value == "%CCID")) {
    sim.cidWith = value == "any" ? "" : value;
  } else if (key == "date" && (value == "now" || Digits(value, 4))) {
    sim.date = value == "now" ? "" : value;
  } else if (key == "time" && (value == "now" || Digits(value, 4))) {
    sim.time = value == "now" ? "" : value;
  } else if (key == "rings" && Milliseconds(value, &number) && number >= 1 && number <= 1000) {
    sim.rings = number;
  } else if (key == "interval" && Milliseconds(value, &number) && number >= 1) {
    sim.intervalMs = number;
  } else if (key == "ciddelay" && Milliseconds(value, &number)) {
    sim.callerIdDelayMs = number;
  } else if (key == "namedelay" && Milliseconds(value, &number)) {
    sim.nameDelayMs = number;
  } else if (key == "delay" && Milliseconds(value, &number)) {
    sim.delayMs = number;
  } else {
    return "error bad setting (try: help)";
  }
  return "ok";
}

std::string Status(const Sim& sim) {
  std::string s = "ok";
  s += std::string(" hook=") + (sim.offHook ? "off" : "on");
  s += std::string(" echo=") + (sim.echo ? "on" : "off");
  s += std::string(" cid=") + (sim.callerIdOn ? "on" : "off");
  s += std::string(" silent=") + (sim.silent ? "on" : "off");
  s += std::string(" vanished=") + (sim.vanished ? "yes" : "no");
  s += std::string(" ringing=") + (sim.call != 0 ? "yes" : "no");
  s += " rings=" + std::to_string(sim.ringsHeard);
  s += std::string(" style=") + (sim.tight ? "tight" : "spaced");
  // The list is shown as one value but may itself contain blanks, which Escape leaves as they are.
  s += " reject=" + (sim.reject.empty() ? std::string("-") : Escape(sim.reject));
  s += " cidwith=" + (sim.cidWith.empty() ? std::string("any") : sim.cidWith);
  return s;
}

}  // namespace

// A command may arrive in pieces: the unfinished part waits in sim.commandLine for the next call,
// and only a CR completes it.
void HostBytes(Sim& sim, const char* bytes, size_t length) {
  for (size_t i = 0; i < length; i++) {
    char c = bytes[i];
    if (c == '\r') {
      std::string line;
      // Swapping empties the buffer before the command runs, so the next byte starts a new line.
      line.swap(sim.commandLine);
      if (!line.empty()) RunCommandLine(sim, line);
    } else if (c == '\n') {
      // Line feeds after the CR are not part of a command.
    } else if (sim.commandLine.size() < 255) {
      // Bytes beyond 255 are dropped, and the shortened line still runs when its CR comes.
      sim.commandLine += c;
    }
  }
}

void Tick(Sim& sim) {
  if (sim.call != 0 && NowMs() >= sim.callEnds) EndCall(sim, "unanswered");
}

void ControlCommand(Sim& sim, const std::string& raw, std::string* reply, bool* quit) {
  // Trailing blanks are cut before the verb is looked at, so text for send or raw that must end in
  // a blank needs \x20.
  std::string line = raw;
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
  size_t space = line.find(' ');
  // Without a blank, find gives npos and the whole line is the verb. A line that starts with a
  // blank has an empty verb and is refused.
  std::string verb = line.substr(0, space);
  std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
  if (verb.empty()) {
    *reply = "error empty command";
    return;
  }
  Note(sim, "control", Escape(line));

  if (verb == "quit") {
    *quit = true;
    *reply = "ok bye";
  } else if (verb == "help") {
    *reply = "ok see --help";
  } else if (verb == "status") {
    *reply = Status(sim);
  } else if (verb == "ring") {
    size_t gap = rest.find(' ');
    std::string number = rest.substr(0, gap);
    std::string name = gap == std::string::npos ? "" : rest.substr(gap + 1);
    if (number.empty()) {
      *reply = "error ring needs a number";
    } else {
      *reply = Ring(sim, number, name);
    }
  } else if (verb == "stop") {
    EndCall(sim, "stopped");
    *reply = "ok";
  } else if (verb == "send" || verb == "raw" || verb == "reply") {
    std::string bytes;
    if (!Unescape(rest, &bytes)) {
      *reply = "error bad escape";
    } else if (sim.vanished) {
      *reply = "error the modem has vanished";
    } else if (verb == "reply") {
      // One slot only: a second "reply" before the next command replaces the first.
      sim.replyPending = true;
      sim.replyText = bytes;
      *reply = "ok";
    } else {
      Output o;
      // Due at once, without delayMs, though outputs already overdue still go first.
      o.due = NowMs();
      o.bytes = verb == "send" ? bytes + "\r\n" : bytes;
      o.kind = verb == "send" ? "modem" : "raw";
      o.text = Escape(o.bytes);
      // Marks the text as not the modem's own, so it goes out even while silent.
      o.generated = false;
      Schedule(sim, o);
      *reply = "ok";
    }
  } else if (verb == "reject") {
    sim.reject = rest;
    *reply = "ok";
  } else if (verb == "silent") {
    bool flag = false;
    if (OnOff(rest, &flag)) {
      sim.silent = flag;
      *reply = "ok";
    } else {
      *reply = "error silent on|off";
    }
  } else if (verb == "vanish") {
    if (sim.vanished) {
      *reply = "error already vanished";
    } else {
      sim.vanished = true;  // main closes the device
      EndCall(sim, "vanished");
      // EndCall removed only the call's outputs; this also drops waiting echoes, results and
      // injected text, so none of them reaches the device that "return" opens.
      sim.pending.clear();
      *reply = "ok";
    }
  } else if (verb == "return") {
    // Filled by comeBack with the new device's name on success or with the reason on failure,
    // hence its use in both answers.
    std::string device;
    if (!sim.vanished) {
      *reply = "error not vanished";
    } else if (!sim.comeBack || !sim.comeBack(&device)) {
      *reply = "error cannot come back: " + device;
    } else {
      // Plugged in again: a modem fresh from power-up.
      sim.vanished = false;
      // Only the fields reset here start afresh. What the tests prepared, such as the reject list,
      // a pending reply, the style and the timings, carries over to the new device.
      sim.echo = true;
      sim.callerIdOn = sim.startCallerIdOn;
      sim.silent = false;
      sim.commandLine.clear();
      SetHook(sim, false);
      Note(sim, "return", device);
      *reply = "ok " + device;
    }
  } else if (verb == "set") {
    size_t gap = rest.find(' ');
    if (gap == std::string::npos) {
      *reply = "error set KEY VALUE";
    } else {
      *reply = SetCommand(sim, rest.substr(0, gap), rest.substr(gap + 1));
    }
  } else {
    *reply = "error unknown command (try: help)";
  }
}

// The front of pending is the earliest output because Schedule sorts. The call's end counts as an
// event too: after the last RING pending may be empty, and without it nothing would wake the loop
// to end the call.
long long NextDue(const Sim& sim) {
  long long next = sim.pending.empty() ? -1 : sim.pending.front().due;
  if (sim.call != 0 && (next < 0 || sim.callEnds < next)) next = sim.callEnds;
  return next;
}

void TakeDue(Sim& sim, std::string* wire) {
  // Read once, so the loop works against a fixed moment.
  long long now = NowMs();
  size_t taken = 0;
  while (taken < sim.pending.size() && sim.pending[taken].due <= now) {
    const Output& o = sim.pending[taken++];
    // taken has already moved on, so a withheld output is erased below with the others, not kept
    // for later.
    if (o.generated && sim.silent) continue;
    if (o.callerId && !sim.callerIdOn) continue;
    // Comes after the silent test, so ringsHeard counts the RINGs put on the wire and not those
    // withheld.
    if (o.ring) {
      sim.ringsHeard++;
      Note(sim, "ring", std::to_string(sim.ringsHeard));
    }
    *wire += o.bytes;
    if (o.kind != "modem") {
      Note(sim, o.kind, o.text);
      continue;
    }
    // Each line the modem sends, without its CR LF framing.
    size_t at = 0;
    // CR and LF both end a piece, and the empty pieces between them are skipped: "\r\nDATE =
    // 0321\r\nTIME = 1405\r\n" gives two entries.
    while (at < o.bytes.size()) {
      size_t end = o.bytes.find_first_of("\r\n", at);
      if (end == std::string::npos) end = o.bytes.size();
      if (end > at) Note(sim, "modem", Escape(o.bytes.substr(at, end - at)));
      at = end + 1;
    }
  }
  // Erasing waits until the loop is over because o refers into pending.
  sim.pending.erase(sim.pending.begin(), sim.pending.begin() + static_cast<long>(taken));
  // Runs last, so when the loop wakes late, outputs already due are sent before the end of the
  // call can remove them.
  Tick(sim);
}
