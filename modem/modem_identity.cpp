/*
 * Remembers the modem's first complete "ATI0" answer and checks later ones against it.
 * ModemIdentify arms the collection, NotingSink gathers passing lines in arriving and copies them
 * to kept once complete, and ModemCheckIdentity compares a fresh answer with kept. Until then a
 * check reports unknown without asking.
 */
#include "modem/modem_identity.h"

#include <mutex>

#include "modem/line_queue.h"
#include "modem/serial_port.h"

namespace {

std::mutex identityMutex;
// Guarded by identityMutex.
ModemAnswer kept{};
bool keptKnown = false;
bool awaited = false;
ModemAnswer arriving{};

int NotingSink(const char* line) {
  {
    std::lock_guard<std::mutex> hold(identityMutex);
    if (awaited && ModemAnswerAdd(&arriving, line)) {
      kept = arriving;
      keptKnown = true;
      awaited = false;
    }
  }
  // Queued after the lock is released, whether or not the line was noted.
  return QueAdd(line);
}

}  // namespace

int ModemIdentify(AppContext* app) {
  bool noting;
  {
    std::lock_guard<std::mutex> hold(identityMutex);
    noting = !keptKnown;
    if (noting) {
      awaited = true;
      // Drops whatever an earlier, unfinished answer had gathered.
      arriving = ModemAnswer{};
    }
  }
  // Set before the send, so the answer's first line cannot pass unnoted.
  if (noting) SetRxLineSink(NotingSink);
  return ModemCommand(app, "ATI0");
}

ModemIdentityCheck ModemCheckIdentity(AppContext* app, ModemReplySource source, int tries) {
  ModemAnswer expected;
  {
    std::lock_guard<std::mutex> hold(identityMutex);
    if (!keptKnown) return MODEM_IDENTITY_UNKNOWN;
    // Copied out so that the mutex is not held while ModemAsk waits for replies.
    expected = kept;
  }
  ModemAnswer answer;
  ModemReply reply = ModemAsk(app, "ATI0", source, tries, &answer);
  if (reply == MODEM_REPLY_SILENT || reply == MODEM_REPLY_NOT_SENT) return MODEM_IDENTITY_NO_ANSWER;
  return ModemAnswersSame(answer, expected) ? MODEM_IDENTITY_SAME : MODEM_IDENTITY_OTHER;
}

void ModemIdentityReset() {
  std::lock_guard<std::mutex> hold(identityMutex);
  kept = ModemAnswer{};
  keptKnown = false;
  awaited = false;
  arriving = ModemAnswer{};
}
