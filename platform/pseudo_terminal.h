// A pseudo-terminal that plays a serial device, for the modem simulator
// (tools/modemsim): the simulator keeps the near end, the program under test
// opens the far end's path as its port.
//
// The terminal is raw 9600 8N1 from the start, and the simulator holds the
// far end open too, so the near end stays usable while the program closes and
// reopens its port. Every object here belongs to the thread that made it.
#pragma once

#include <cstddef>

struct PlatPseudoTerminal;

// A new terminal: nullptr on failure, with PlatLastError set.
PlatPseudoTerminal* PlatPseudoTerminalOpen();
// Closes both ends; the far end's path disappears. Nothing for nullptr.
void PlatPseudoTerminalClose(PlatPseudoTerminal* terminal);

// The far end's path ("/dev/pts/N"), valid while the terminal is open.
const char* PlatPseudoTerminalPath(const PlatPseudoTerminal* terminal);
// The near end, for PlatWaitReadable and PlatReadReady; it never blocks.
int PlatPseudoTerminalFd(const PlatPseudoTerminal* terminal);
// Writes what the terminal takes now (a signal does not cut it short): how
// many bytes, or -1 with PlatLastError set (EAGAIN: its buffer is full).
long long PlatPseudoTerminalWrite(PlatPseudoTerminal* terminal, const void* data, size_t count);
