/*
 * Carries out control requests on a Session and converts requests and answers to and from their
 * one-line forms. DecodeRequest yields the words, RunControlCommand checks them and calls the
 * handler in the matching table row, and EncodeAnswer turns its result into the reply. The
 * handlers index their words without checking the count, so they rely on being reached through
 * that lookup. The list edits share the helpers at the top, which build a record or a log row and
 * turn the edit's result into an answer.
 */
#include "app/control_commands.h"

#include <cstdio>
#include <utility>

#include "app/control_table.h"
#include "app/reload.h"
#include "app/settings.h"
#include "base/app_context.h"
#include "base/call_log_line.h"
#include "base/log.h"
#include "base/session.h"
#include "base/text.h"
#include "base/whole_file.h"
#include "calllog/call_log.h"
#include "lists/list_edit.h"
#include "lists/list_files.h"
#include "lists/list_remove.h"
#include "lists/memfile.h"
#include "modem/reconnect.h"

namespace {

// The add dialog's typing limits, which a typed entry meets as the dialog
// would have let it be typed.
constexpr size_t kTypedNameMax = 16;

// An edit that is not done becomes a refusal, not wrong use: the form of the command was already
// accepted when its row was found.
ControlAnswer Answer(const EditResult& result) {
  return {result.Done() ? kControlDone : kControlRefused, result.text};
}

bool TypedNumber(const std::string& number) {
  if (number.size() != 10) return false;
  for (char c : number) {
    if (!((c >= '0' && c <= '9') || c == '?')) return false;
  }
  return true;
}

// The newest line of the call log that is a call from number, or "".
std::string NewestCallFrom(const Session& session, const std::string& number) {
  // A call log that cannot be read holds no call to find.
  std::string bytes;
  // No separator is put between folder and file name here, so the two strings must bring it
  // themselves.
  ReadWholeFile((std::string(session.app.dataFolder) + kCallLogFileName).c_str(), &bytes);
  std::string found;
  for (const std::string& line : LinesOf(bytes)) {
    CallRecord record;
    // A line of at most 254 bytes fits Row's 256-byte buffer with its NUL, so the line found here
    // is not cut later.
    if (line.size() > 254 || !ParseCallLogLine(line.c_str(), &record)) continue;
    // Only the parsed copy is changed, for the comparison with a ten-character number; the line
    // returned keeps the log's own text.
    DropLongDistanceOne(record.number);
    if (number == record.number) found = line;
  }
  return found;
}

// The returned RowText owns the buffer. Text beyond 255 bytes would be cut to leave room for the
// NUL.
RowText Row(const std::string& text) {
  RowText row(new char[256]);
  std::snprintf(row.get(), 256, "%s", text.c_str());
  return row;
}

// The window's add of a number, its dialog answered with the record as it
// opened, number and name put in when given, and OK pressed: from the File
// menu (no row) with a name, or from the row of a call without one.
EditResult AddNumber(Session& session, ManualVariant variant, RowText row, const char* number,
                     const char* name) {
  CallRecord record;
  EditResult result;
  // On false, result already holds the answer. The row is moved in, so it must not be used after
  // this call.
  if (!NumberEntryStart(session, variant, std::move(row), &record, &result)) return result;
  // A null number or name leaves what NumberEntryStart put in the record. The replacements come
  // before the check below, so the check sees the values that would be stored.
  if (number) std::snprintf(record.number, sizeof record.number, "%s", number);
  if (name) std::snprintf(record.name, sizeof record.name, "%s", name);
  if (ManualEntryRefused(session, variant, record.date, record.time, record.name, record.number,
                         &result)) {
    return result;
  }
  return AddNumberEntry(session, variant, &record);
}

// Any command but friend and unfriend gets the blocked numbers. The list can be null, which
// callers test before editing.
MemFile* NumbersOf(const Session& session, const std::string& command) {
  return command == "friend" || command == "unfriend" ? session.app.friends
                                                      : session.app.blockedNumbers;
}

}  // namespace

// The modem text is the first case that holds: offline outranks the link's state, and waiting
// outranks away. A full answer reads "Running Online on COM3, 1 call this run, modem ok, line
// office".
ControlAnswer ControlStatus(Session& session, const std::vector<std::string>&) {
  char text[160];
  const char* modem = session.offline    ? "no modem"
                      : ModemLinkWaiting() ? "waiting for the modem"
                      : ModemLinkAway()    ? "modem lost, reconnecting"
                                           : "modem ok";
  int calls = session.app.callCount;
  if (session.offline) {
    std::snprintf(text, sizeof text, "Running Offline, %d call%s this run, %s", calls,
                  calls == 1 ? "" : "s", modem);
  } else {
    // The port in use: a port set since counts from the next start.
    int port = ModemLinkPort() ? ModemLinkPort() : static_cast<int>(session.app.comPort);
    // A link port of 0 counts as none, and the configured comPort is shown instead.
    std::snprintf(text, sizeof text, "Running Online on COM%d, %d call%s this run, %s", port,
                  calls, calls == 1 ? "" : "s", modem);
  }
  std::string status = text;
  // Appended to the string rather than printed into text, so the 160-byte buffer does not limit
  // the line's name.
  if (session.app.lineName[0] != '\0') status += std::string(", line ") + session.app.lineName;
  return {kControlDone, status};
}

ControlAnswer ControlGet(Session& session, const std::vector<std::string>& w) {
  std::string value;
  if (!SettingValue(&session, w[1], &value)) {
    return {kControlWrongUse, "Unknown setting: " + w[1]};
  }
  return {kControlDone, value};
}

// Options' OK for one key: stored by the same rules and the same save.
ControlAnswer ControlSet(Session& session, const std::vector<std::string>& w) {
  const std::string& key = w[1];
  std::string why;
  SettingSetResult result = SetSetting(&session, key, w[2], &why);
  if (result == SETTING_UNKNOWN) return {kControlWrongUse, "Unknown setting: " + key};
  if (result == SETTING_REFUSED) return {kControlRefused, why};
  std::string done = key + "=" + w[2];
  // The value has already been accepted by SetSetting, and nothing here takes it back when the
  // write fails, so the refusal reports both halves.
  if (!SaveSettings(&session)) {
    return {kControlRefused, done + " set, but vexor.ini could not be written."};
  }
  if (result == SETTING_AT_START) {
    return {kControlDone, done + " stored; it takes effect at the next start."};
  }
  return {kControlDone, done + " stored."};
}

ControlAnswer ControlFolder(Session& session, const std::vector<std::string>&) {
  return {kControlDone, session.app.dataFolder};
}

// Serves both block and friend, told apart by w[0]. The friend row demands a name, so only block
// can reach the search of the call log.
ControlAnswer ControlBlock(Session& session, const std::vector<std::string>& w) {
  ManualVariant variant = w[0] == "friend" ? MANUAL_FRIEND : MANUAL_BLOCK_NUMBER;
  if (!NumbersOf(session, w[0])) return Answer(EditNoList());
  const std::string& number = w[1];
  if (!TypedNumber(number)) return {kControlRefused, "The number must be 10 digits."};
  if (w.size() == 3) {
    // 16 bytes pass and 17 are refused, well under the record's 64-byte name field, so AddNumber's
    // copy does not shorten the name.
    if (w[2].size() > kTypedNameMax) return {kControlRefused, "A name has at most 16 characters."};
    // The File menu's entry: the dialog opens with the moment filled in.
    return Answer(AddNumber(session, variant, nullptr, number.c_str(), w[2].c_str()));
  }
  // No name: the window's right click on the newest call of that number.
  std::string call = NewestCallFrom(session, number);
  if (call.empty()) {
    return {kControlRefused, "No call from " + number + " in the call log; give a name."};
  }
  // With both overrides null, number and name stay as NumberEntryStart sets them for this row.
  return Answer(AddNumber(session, variant, Row(call), nullptr, nullptr));
}

ControlAnswer ControlBlockName(Session& session, const std::vector<std::string>& w) {
  return Answer(AddNamePattern(session, w[1].c_str()));
}

ControlAnswer ControlUnblock(Session& session, const std::vector<std::string>& w) {
  MemFile* list = NumbersOf(session, w[0]);
  if (!list) return Answer(EditNoList());
  if (!TypedNumber(w[1])) return {kControlRefused, "The number must be 10 digits."};
  // The count must belong to the list being edited, so it is chosen by the list's pointer and not
  // by the command word a second time.
  int* count = list == session.app.friends ? &session.friendCount : &session.blockedNumberCount;
  return Answer(RemoveNumber(session, list, w[1].c_str(), count));
}

ControlAnswer ControlUnblockName(Session& session, const std::vector<std::string>& w) {
  return Answer(
      RemoveName(session, session.app.blockedNames, w[1].c_str(), &session.blockedNameCount));
}

ControlAnswer ControlReload(Session& session, const std::vector<std::string>&) {
  ReloadResult done = ReloadSettingsAndLists(session);
  // A list that cannot be opened again says so in the answer, not in a box.
  if (!done.opening.empty()) return {kControlRefused, done.opening};
  // Reached only when done.opening is empty; settings that could not be read still make the whole
  // reload a refusal.
  return {done.settingsRead ? kControlDone : kControlRefused, done.text};
}

ControlAnswer RunControlCommand(Session& session, const std::vector<std::string>& words) {
  // Must come first: words[0] needs a word, and words.size() - 1 would wrap to a huge count on an
  // empty request.
  if (words.empty()) return {kControlWrongUse, "No command."};
  std::string refusal = ControlByteRefusal(words);
  // Checked before the lookup, so the unknown-command answer below can repeat words[0] without
  // carrying a control byte.
  if (!refusal.empty()) return {kControlWrongUse, refusal};
  const ControlCommand* command = FindControlCommand(words[0], words.size() - 1);
  // A row without a handler, such as calls or list, is answered like an unknown name.
  if (!command || !command->run) {
    return {kControlWrongUse, "Unknown command or wrong arguments: " + words[0]};
  }
  return command->run(session, words);
}

std::string ControlByteRefusal(const std::vector<std::string>& words) {
  for (size_t i = 0; i < words.size(); i++) {
    long at = FirstControlByte(words[i]);
    if (at < 0) continue;
    char text[64];
    // Going through unsigned char keeps a negative char from being widened into something like
    // 0xffffff85.
    std::snprintf(text, sizeof text, "Argument %zu holds the control byte 0x%02x.", i + 1,
                  static_cast<unsigned>(static_cast<unsigned char>(words[i][at])));
    return text;
  }
  return "";
}

void LogControlCommand(const std::vector<std::string>& words, const ControlAnswer& answer) {
  // Refused changes are still logged; only wrong use is left out.
  if (answer.code == kControlWrongUse || words.empty()) return;
  const ControlCommand* command = FindControlCommand(words[0], words.size() - 1);
  if (!command || !command->change) return;
  std::string request;
  for (const std::string& word : words) request += (request.empty() ? "" : " ") + word;
  // The precisions cut the request to 80 bytes and the answer to 120, which bounds the log entry.
  LogPrintf(kLogFile, "vexor-ctl %.80s: %.120s", request.c_str(), answer.text.c_str());
}

// Nothing is escaped, so a TAB inside a word would split it; words must pass ControlByteRefusal
// first. Blanks survive: a name "A B" stays one word.
std::string EncodeRequest(const std::vector<std::string>& words) {
  std::string line;
  for (size_t i = 0; i < words.size(); i++) {
    if (i) line += '\t';
    line += words[i];
  }
  return line;
}

std::vector<std::string> DecodeRequest(const std::string& request) {
  std::vector<std::string> words;
  std::string line = request;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return words;
  size_t at = 0;
  for (;;) {
    size_t tab = line.find('\t', at);
    // Empty fields are kept, so the argument count stays exact: "get" followed by a TAB gives two
    // words, the second empty.
    words.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
    if (tab == std::string::npos) break;
    at = tab + 1;
  }
  return words;
}

// The receiver takes one line, so line breaks in the text become blanks: code 1 with "a", LF, "b"
// gives "1 a b". The closing LF is left to the sender.
std::string EncodeAnswer(const ControlAnswer& answer) {
  std::string text = answer.text;
  for (char& c : text) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return std::to_string(answer.code) + " " + text;
}

ControlAnswer DecodeAnswer(const std::string& line) {
  ControlAnswer answer;
  // Needs a digit from 0 to 2 and a blank: "0 " is done with empty text, while "0" and "3 x"
  // become refusals that quote the line. This range also makes the cast below valid.
  if (line.size() < 2 || line[0] < '0' + kControlDone || line[0] > '0' + kControlWrongUse ||
      line[1] != ' ') {
    answer.code = kControlRefused;
    answer.text = "Unreadable answer: " + line;
    return answer;
  }
  answer.code = static_cast<ControlCode>(line[0] - '0');
  answer.text = line.substr(2);
  return answer;
}
