// Replacements of a file killed part-way, as a crash or a power cut would
// end them, for the tests that a start clears what they leave. Call it from
// the test's thread while no other thread of the test runs (it forks).
#pragma once

#include <string>
#include <vector>

// Starts a child that replaces path with text over and over
// (PlatFileWriteAtomic) and kills it: with atTheTemporary, as soon as a new
// temporary file of path shows in its folder (the child's flush never
// returns, so it is always between making that file and its rename);
// otherwise after afterUs microseconds, wherever it is then. Reaps the child.
void KillAReplacement(const std::string& path, const std::string& text, bool atTheTemporary,
                      int afterUs = 0);

// The names in folder holding ".tmp", as a temporary file of ours does.
std::vector<std::string> TempLikeNames(const std::string& folder);
