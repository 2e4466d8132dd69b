// The size of the primary screen's usable area, in pixels.
//
// The core asks it for the default window position; the GUI registers the
// real answer at start-up (before the settings are read), and without a
// screen the answer is a fixed 1024 x 768. Main thread only.
#pragma once

void PlatScreenSize(int* width, int* height);
void PlatSetScreenSizeProvider(void (*provider)(int* width, int* height));
