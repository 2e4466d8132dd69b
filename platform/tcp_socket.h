// TCP over IPv4, for the network caller-ID server: a listening socket and
// the connections it accepts, every one non-blocking, so nothing here ever
// waits for a peer. Addresses and ports are in host byte order.
//
// Threads: the thread that owns the descriptors (the UI thread for the
// server); no state of its own.
#pragma once

#include <cstddef>
#include <cstdint>

// Listens on address:port (port 0: one the system picks, see TcpLocalPort).
// The fd, or -1 with PlatLastError set (EADDRINUSE: another program has it).
int TcpListen(uint32_t address, uint16_t port, int backlog);
// The port a listening socket is bound to; 0 on failure.
uint16_t TcpLocalPort(int fd);

// Takes one waiting connection: its fd, or -1 when none is waiting
// (*more = 0) or the one waiting failed before it was taken (*more = 1: call
// again). *peer is the peer's address. Lines written to it are sent at
// once, never held back to be joined with the next.
int TcpAccept(int listenFd, uint32_t* peer, int* more);

// What a read or write that could not move a byte says.
constexpr long kTcpWouldBlock = -2;
constexpr long kTcpFailed = -1;  // PlatLastError set; close the connection

// Bytes read (at most size), 0 once the peer has closed, kTcpWouldBlock when
// nothing waits, or kTcpFailed.
long TcpRead(int fd, char* buffer, size_t size);
// Bytes the socket took (0..count), or kTcpFailed (the peer is gone). Never
// raises SIGPIPE.
long TcpWrite(int fd, const char* data, size_t count);

void TcpClose(int fd);
