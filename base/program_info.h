// What each program says of itself when asked, before it does anything else:
// the first argument "--help" or "-h" gives its usage, "--version" its name
// and the version compiled in, each on standard output. Nothing else has run
// by then: no data folder, no lock, no socket, no window.
//
// Main thread, at the very start of main.
#pragma once

#include <cstddef>

// The four numbers of the version compiled in, "1.0.0.0", into text (cut to
// size, always terminated when size > 0).
void GetVersionText(char* text, size_t size);

// When argv[1] is "--help", "-h" or "--version": writes usage, or
// "NAME VERSION", and a line end on standard output and gives 1 (the program
// then ends with exit code 0). Else 0, and nothing is written.
int AnswerInfoOption(int argc, char** argv, const char* name, const char* usage);
