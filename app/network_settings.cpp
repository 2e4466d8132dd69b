/*
 * Turns the text of the settings file's network section into a NetworkSettings and tests peer
 * addresses against the result. ReadNetworkSettings copies the values out of the file and hands
 * them to ParseNetworkSettings, which has ParseListen and ParseAllowEntry read them; both build on
 * ParseQuad and ParseNumber. NetAllowed relies on the rules being stored already masked.
 */
#include "app/network_settings.h"

#include <cstdio>
#include <cstring>

#include "app/ini.h"

namespace {

constexpr char kNetwork[] = "network";

// Digits at text as a number no larger than max; the text after them in *end.
int ParseNumber(const char* text, unsigned max, unsigned* value, const char** end) {
  // Taking at most five digits keeps n at 99999 or less, so it cannot overflow; a sixth digit is
  // refused below, even after leading zeros.
  unsigned n = 0;
  const char* p = text;
  while (*p >= '0' && *p <= '9' && p - text < 5) n = n * 10 + static_cast<unsigned>(*p++ - '0');
  if (p == text || (*p >= '0' && *p <= '9') || n > max) return 0;
  *value = n;
  *end = p;
  return 1;
}

// The dotted quad at text; *end after it.
int ParseQuad(const char* text, uint32_t* address, const char** end) {
  uint32_t a = 0;
  const char* p = text;
  for (int part = 0; part < 4; part++) {
    if (part > 0 && *p++ != '.') return 0;
    unsigned n;
    if (!ParseNumber(p, 255, &n, &p)) return 0;
    a = a << 8 | n;
  }
  *address = a;
  *end = p;
  return 1;
}

// Shifting a 32-bit value by 32 is undefined, so prefix 0 is handled apart; 24 gives 0xFFFFFF00.
uint32_t Mask(int prefix) { return prefix == 0 ? 0 : ~uint32_t{0} << (32 - prefix); }

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t'; }

}  // namespace

int ParseIpv4(const char* text, uint32_t* address) {
  const char* end;
  return ParseQuad(text, address, &end) && *end == '\0';
}

int ParseListen(const char* text, uint32_t* address, uint16_t* port) {
  const char* p;
  unsigned n;
  uint32_t a;
  if (!ParseQuad(text, &a, &p) || *p++ != ':') return 0;
  if (!ParseNumber(p, 65535, &n, &p) || *p != '\0' || n == 0) return 0;
  *address = a;
  *port = static_cast<uint16_t>(n);
  return 1;
}

int ParseAllowEntry(const char* text, NetAllowRule* rule) {
  const char* p;
  uint32_t a;
  // Without a "/" the prefix stays 32, so the rule matches one address.
  unsigned prefix = 32;
  if (!ParseQuad(text, &a, &p)) return 0;
  if (*p == '/' && !ParseNumber(p + 1, 32, &prefix, &p)) return 0;
  if (*p != '\0') return 0;
  rule->prefix = static_cast<int>(prefix);
  rule->network = a & Mask(rule->prefix);
  return 1;
}

void ParseNetworkSettings(const char* listen, const char* allow, int ncid,
                          NetworkSettings* settings) {
  *settings = NetworkSettings{};
  settings->ncid = ncid == 1;
  if (listen[0] != '\0') {
    // A failed parse writes neither output, so the default address and port remain beside
    // listenValid = false.
    settings->listenValid = ParseListen(listen, &settings->listenAddress, &settings->listenPort);
  }
  int count = 0;
  const char* p = allow;
  while (*p != '\0') {
    while (IsSeparator(*p)) p++;
    const char* start = p;
    while (*p != '\0' && !IsSeparator(*p)) p++;
    // Only separators were left, as after a trailing comma; that is not a rejected entry.
    if (p == start) break;
    char entry[32];
    size_t length = static_cast<size_t>(p - start);
    NetAllowRule rule;
    // An entry of 32 characters or more, or one after the table is full, counts as rejected.
    if (length < sizeof entry && count < kNetAllowMax) {
      std::memcpy(entry, start, length);
      entry[length] = '\0';
      if (ParseAllowEntry(entry, &rule)) {
        // The first good entry overwrites the default loopback rule, so loopback must then be
        // listed to stay allowed.
        settings->allow[count++] = rule;
        continue;
      }
    }
    settings->allowRejected++;
  }
  // Nothing usable keeps the server to this machine.
  if (count > 0) settings->allowCount = count;
}

void ReadNetworkSettings(const char* path, NetworkSettings* settings) {
  IniText ini;
  IniInit(&ini);
  // The result can be ignored: a missing or unreadable file leaves the text empty, and each lookup
  // then gives its default.
  IniLoad(&ini, path);
  char listen[64];
  char allow[512];
  IniGetString(&ini, kNetwork, "listen", "", listen, sizeof listen);
  IniGetString(&ini, kNetwork, "allow", "", allow, sizeof allow);
  int ncid = IniGetInt(&ini, kNetwork, "ncid", 0);
  IniFree(&ini);
  ParseNetworkSettings(listen, allow, ncid, settings);
}

bool NetAllowed(const NetworkSettings& settings, uint32_t address) {
  for (int i = 0; i < settings.allowCount; i++) {
    const NetAllowRule& rule = settings.allow[i];
    if ((address & Mask(rule.prefix)) == rule.network) return true;
  }
  return false;
}

void Ipv4Text(uint32_t address, char text[16]) {
  std::snprintf(text, 16, "%u.%u.%u.%u", address >> 24, address >> 16 & 255, address >> 8 & 255,
                address & 255);
}
