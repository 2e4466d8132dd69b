/*
 * Formats the build's four version macros and answers the first argument alone: a known option is
 * printed and gives 1, anything else gives 0 with nothing written.
 */
#include "base/program_info.h"

#include <cstdio>
#include <cstring>

// An empty number in CMake (a three-part version) counts as 0.
#ifndef VEXOR_VERSION_MAJOR
#define VEXOR_VERSION_MAJOR 0
#endif
#ifndef VEXOR_VERSION_MINOR
#define VEXOR_VERSION_MINOR 0
#endif
#ifndef VEXOR_VERSION_PATCH
#define VEXOR_VERSION_PATCH 0
#endif
#ifndef VEXOR_VERSION_TWEAK
#define VEXOR_VERSION_TWEAK 0
#endif

void GetVersionText(char* text, size_t size) {
  if (size == 0) return;
  // A macro defined but empty leaves (+ 0), which still compiles and gives 0; the #ifndef defaults
  // above catch only undefined ones.
  std::snprintf(text, size, "%u.%u.%u.%u", static_cast<unsigned>(VEXOR_VERSION_MAJOR + 0),
                static_cast<unsigned>(VEXOR_VERSION_MINOR + 0),
                static_cast<unsigned>(VEXOR_VERSION_PATCH + 0),
                static_cast<unsigned>(VEXOR_VERSION_TWEAK + 0));
}

int AnswerInfoOption(int argc, char** argv, const char* name, const char* usage) {
  if (argc < 2) return 0;
  const char* option = argv[1];
  if (std::strcmp(option, "--version") == 0) {
    char version[64];
    GetVersionText(version, sizeof version);
    std::printf("%s %s\n", name, version);
  } else if (std::strcmp(option, "--help") == 0 || std::strcmp(option, "-h") == 0) {
    std::fputs(usage, stdout);
  } else {
    return 0;
  }
  // Both options end here, as stdout may still hold their text.
  std::fflush(stdout);
  return 1;
}
