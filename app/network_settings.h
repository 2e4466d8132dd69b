// The network caller-ID server's settings: section [network] of vexor.ini,
// written there by hand and never by the program, so a file without them
// keeps its layout.
//
//   [network]
//   ncid=1                              ; 1 serves NCID clients (default 0)
//   listen=192.168.1.10:3333            ; address:port (default 127.0.0.1:3333)
//   allow=127.0.0.1, 192.168.1.0/24     ; who may connect (default loopback)
//
// Addresses are IPv4, dotted quads; a port is 1 to 65535. An allow entry is
// an address or a network with its prefix length; entries are separated by
// commas or blanks. Values are kept in host byte order.
//
// Pure functions on what the caller owns, but for ReadNetworkSettings (it
// reads the file); main thread at start-up.
#pragma once

#include <cstdint>

constexpr int kNetAllowMax = 16;
constexpr uint16_t kNcidDefaultPort = 3333;
constexpr uint32_t kNetLoopback = 0x7F000001u;  // 127.0.0.1

struct NetAllowRule {
  uint32_t network;  // the address with the bits past the prefix cleared
  int prefix;        // 0..32
};

struct NetworkSettings {
  bool ncid = false;
  uint32_t listenAddress = kNetLoopback;
  uint16_t listenPort = kNcidDefaultPort;
  // False when listen= holds something that is not an address and port: the
  // server then stays off rather than listen where the user did not ask.
  bool listenValid = true;
  NetAllowRule allow[kNetAllowMax] = {{0x7F000000u, 8}};
  int allowCount = 1;
  // allow= entries that were not understood and are left out.
  int allowRejected = 0;
};

// Reads the section from the settings file at path; a missing file or key
// gives the default.
void ReadNetworkSettings(const char* path, NetworkSettings* settings);
// The same from text already in memory, for tests and the fuzzer.
void ParseNetworkSettings(const char* listen, const char* allow, int ncid,
                          NetworkSettings* settings);

// "a.b.c.d" exactly (each part 0..255, no blanks, no leading "+"). 1 or 0.
int ParseIpv4(const char* text, uint32_t* address);
// "a.b.c.d:port". 1 or 0.
int ParseListen(const char* text, uint32_t* address, uint16_t* port);
// One allow entry, "a.b.c.d" or "a.b.c.d/n". 1 or 0.
int ParseAllowEntry(const char* text, NetAllowRule* rule);

bool NetAllowed(const NetworkSettings& settings, uint32_t address);

// "a.b.c.d" with its NUL.
void Ipv4Text(uint32_t address, char text[16]);
