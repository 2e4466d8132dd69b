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
// A modem that was not there at start on a set port is waited for the same
// way (ModemLinkWait): tried every 5 s, and once it answers it gets the init
// commands and "ATI0" the start would have sent, with "Modem connected on
// COM%d." (level 2).
//
// A device that comes back must be the modem that was lost. When that was a
// pseudo-terminal whose far end closed, its number is free for the next
// terminal opened on the machine: the port's path must lead to another node,
// or through its link made again, before the device is even opened. And the
// device must answer "ATI0" as the modem first did (modem/modem_identity.h),
// before the init commands. Otherwise "COM%d is not the modem that was
// lost." (level 2, once a loss), the device is closed with its line settings
// as they were before the open (so is every device of a failed try), and
// the tries go on.
//
// While it tries, the receive thread hands its lines to the reconnect rather
// than to the line queue (SetRxLineSink), so the tick keeps taking the lines
// of other programs and none is taken for a reply. A try blocks the calling
// thread for at most about 1 s waiting for "AT" (a port that opens with a
// silent modem behind it) and as long for each line of its identification,
// then up to 10 s per init command once the modem answered, and 0.3 s to
// close the port after a failed try.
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
// Modem_Open found no modem on the set port: makes the events again and
// waits for the modem there, comPort set to port.
void ModemLinkWait(AppContext* app, int port);
// 1 while waited for and not yet answered.
int ModemLinkWaiting();
// Modem_Close: the link is over, nothing more is tried.
void ModemLinkClosed();
// 1 from the loss until the modem answered again, and while waited for.
int ModemLinkAway();
// The port the link is on, or waits for; 0 with no link. A port changed in
// the settings since counts from the next start, so it may differ.
int ModemLinkPort();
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

// Start-up state: no link, no identification kept.
void ModemReconnectReset();
