// The modem's identification: its answer to "ATI0". The answer to the
// "ATI0" sent once the modem is first up is kept as the modem's own; a
// device that comes back on the port is asked again and must give the same
// answer before it is taken for the modem that was lost.
//
// The first answer is kept on its way past: while it is awaited the receive
// thread hands the modem's lines through a sink of this file, which notes
// them and queues each as before, so the tick still shows them as received
// lines. The kept answer is guarded by a mutex of this file; everything else
// is the UI thread's.
#pragma once

#include "modem/modem.h"

struct AppContext;

// Sends "ATI0" without a wait, as ModemCommand does (its result). While no
// answer is kept, the lines that answer it, up to its result, become the
// kept one.
int ModemIdentify(AppContext* app);

enum ModemIdentityCheck {
  MODEM_IDENTITY_SAME,       // the same answer as the kept one
  MODEM_IDENTITY_OTHER,      // another answer: another device
  MODEM_IDENTITY_UNKNOWN,    // none kept, nothing sent
  MODEM_IDENTITY_NO_ANSWER,  // no result came (or the send failed), as ModemAsk
};
// Asks "ATI0" through ModemAsk, its lines from source, and compares the
// answer with the kept one.
ModemIdentityCheck ModemCheckIdentity(AppContext* app, ModemReplySource source, int tries);

// Start-up state: no answer kept, none awaited.
void ModemIdentityReset();
