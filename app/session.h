// What every front end (the window, vexord) says once it runs: the modem it
// found, the three lists' sizes, online or offline, and the modem's
// identification request, whose reply lines show through the tick (or, for a
// modem waited for, that it is waited for: the request goes once it
// answers, modem/reconnect.h). Called by
// the front end once its feed socket listens and its timers run, on the UI
// thread.
#pragma once

struct Session;

// Of session, the one the front end serves.
void AnnounceRunning(Session& session);
