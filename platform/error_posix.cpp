/*
 * The code lives in errno itself, so later calls may overwrite it.
 */
#include "platform/error.h"

#include <cerrno>

unsigned PlatLastError() { return static_cast<unsigned>(errno); }

void PlatSetLastError(unsigned code) { errno = static_cast<int>(code); }
