// Whether a standard stream goes to the systemd journal, which then keeps
// each line's time and takes a "<N>" priority at its start. systemd names the
// journal's stream in $JOURNAL_STREAM as "DEVICE:INODE" (decimal) for a
// service whose output it collects; a stream is the journal's only while it
// is that very file, so output sent elsewhere by the service (a redirect, a
// pipe to a test) stays as it is. Any thread.
#pragma once

// 1 when fd is the stream $JOURNAL_STREAM names, else 0.
int PlatStreamIsJournal(int fd);
