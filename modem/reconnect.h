// The modem's recovery: a modem that vanished (unplugged, its serial adapter
// reset, a network modem restarted) or fell silent is closed and looked for
// again on the same port every 5 s, until it answers; meanwhile nothing is
// sent to it and lines fed by other programs are still screened.
//
// The link is up once Modem_Open initialised the modem. It is lost when the
// receive thread ends on an error, a command cannot be written, a confirmed
// command gets no reply line at all, or no line at all follows a command
// sent without a wait within kModemReplyDueMs. ModemReconnectTick, called by
// the call processing tick once a second, then logs "Modem connection lost
// on COM%d: reconnecting." (level 2), closes the port and writes its trace,
// and every 5 s opens the port again, asks "AT" and sends the init commands
// as at start-up. Failed tries are written at level 1 at most once a minute
// (with the reason of the first of them); success logs "Modem reconnected on
// COM%d." (level 2).
//
// While it tries, the receive thread hands its lines to the reconnect rather
// than to the line queue (SetRxLineSink), so the tick keeps taking the lines
// of other programs and none is taken for a reply. A try blocks the calling
// thread for at most about 1 s waiting for "AT" (a port that opens with a
// silent modem behind it), then up to 10 s per init command once the modem
// answered, and 0.3 s to close the port after a failed try.
//
// Everything here runs on the UI thread (the thread of the tick and of the
// modem commands), except ReconnectLineSink, which is the receive thread's.
// No Qt: any front end that runs CallTick drives it.
#pragma once

struct AppContext;

// A line must follow a command sent without a wait within this long.
constexpr long long kModemReplyDueMs = 10000;
constexpr long long kModemRetryMs = 5000;
constexpr long long kModemFailLogMs = 60000;

// Modem_Open initialised the modem on app->comPort: the link is up.
void ModemLinkUp(AppContext* app);
// A failed write or a silent modem; acted on at the next ModemReconnectTick.
// Does nothing unless the link is up.
void ModemLinkLost(AppContext* app);
// Modem_Close: the link is over, nothing more is tried.
void ModemLinkClosed();
// 1 from the loss until the modem answered again.
int ModemLinkAway();
// Counts the losses of the run: a hold that began under another count began
// with a modem that is gone.
unsigned ModemLinkLosses();

// ModemCommand sent a command without a wait: a line must come within
// kModemReplyDueMs (unless one is already awaited).
void ModemExpectReply();
// A line came from the link (or was taken from the line queue by the tick).
void ModemLineSeen();

// Once a second from the tick: notices a loss, closes, and tries again.
void ModemReconnectTick(AppContext* app);

// Start-up state: no link.
void ModemReconnectReset();
