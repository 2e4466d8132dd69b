/*
 * A registered callback can override preset defaults.
 */
#include "platform/screen.h"

namespace {

void (*gProvider)(int*, int*) = nullptr;

}  // namespace

void PlatScreenSize(int* width, int* height) {
  *width = 1024;
  *height = 768;
  // Stored defaults survive whatever the provider leaves unset.
  if (gProvider) gProvider(width, height);
}

void PlatSetScreenSizeProvider(void (*provider)(int*, int*)) { gProvider = provider; }
