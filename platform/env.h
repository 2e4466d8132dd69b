// Environment variables and the working directory. Any thread may call these.
#pragma once

#include <cstddef>

// Copies the variable's value (cut to size - 1 characters) and gives 1;
// gives 0 with an empty destination when it is not set.
int PlatGetEnv(const char* name, char* destination, size_t size);

// Copies the working directory and gives 1; gives 0 with an empty
// destination when it cannot be read or does not fit.
int PlatGetCwd(char* destination, size_t size);
