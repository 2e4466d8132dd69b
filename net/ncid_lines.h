// The lines an NCID client reads, laid out as NCID's own server lays them
// out (its clients' parsers expect nothing else), each ending with CR LF.
//
// Values are rendered so that no client's parser is led astray: the real
// client takes a field's value only when it is made of letters, digits,
// blanks, "_", "-" and "@", and otherwise runs on past the "*" that ends
// it. So in LINE and NMBR, fields followed by others, every other byte is
// written "_"; in NAME (the last field, where only the closing "*" would
// leak) and in a message's text only a "*" is. A control byte is written "_"
// everywhere: it could end the line or hide the rest of it.
//
// Pure functions; any thread.
#pragma once

#include <string>

#include "base/call_events.h"

// Server texts.
inline constexpr char kNcidAnnounce[] = "200 Server: vexord (Vexor) 1.0.0.0\r\n";
inline constexpr char kNcidApi[] = "210 API: 1.5 Feature Set 1\r\n";
inline constexpr char kNcidLogEnd[] = "250 End of call log\r\n";
inline constexpr char kNcidLogNotSent[] = "251 Call log not sent\r\n";
inline constexpr char kNcidLogEmpty[] = "252 Call log empty\r\n";
inline constexpr char kNcidNoLog[] = "253 No Call log\r\n";
// Vexor hangs up every call it blocks: mode 1, hang up at once.
inline constexpr char kNcidHangupOption[] = "OPT: hangup-1\r\n";
inline constexpr char kNcidStartupEnd[] = "300 End of connection startup\r\n";

// "P", "O" and "A" (and a withheld number, sent as nothing) as NCID's
// server names them; anything else as it is.
const char* NcidCallerText(const char* value);

// A call's fields as the line carries them.
struct NcidCallFields {
  char date[9];  // "mmddyyyy"
  char time[5];  // "hhmm"
  const char* line;
  const char* number;
  const char* name;
};

// "CID: " for a call that rang through, "HUP: " for one Vexor blocked and
// took off hook (a blocked call it could not answer rang through).
const char* NcidCallLabel(const CallOutcome& outcome);
// label then "*DATE*mmddyyyy*TIME*hhmm*LINE*..*NMBR*..*MESG*NONE*NAME*..*".
std::string NcidCallLine(const char* label, const NcidCallFields& fields);
// The call as it happens: the caller-ID block's month, day, hour and minute
// (the local clock's where the block lacks them) and the local year.
std::string NcidCallLine(const CallOutcome& outcome);
// A call of the call log (a record read back from its line: "MM/DD/YY",
// "HH:MM") as the replay sends it, label "CIDLOG: " or "HUPLOG: ".
std::string NcidLoggedCallLine(const char* label, const CallRecord& call, const char* line);

// "CIDINFO: *LINE*..*RING*n*TIME*hh:mm:ss*"
std::string NcidRingLine(const char* line, int ring, const char* localTime);

// A client's message to every client, "MSG: text ***DATE*..*MTYPE*-*" with
// the date and time of now ("MM/DD/YY", "HH:MM:SS"). A message that brings
// fields of its own after "###" keeps them, behind "***".
std::string NcidMessageLine(const std::string& text, const char* localDate,
                            const char* localTime);
