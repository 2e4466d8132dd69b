// A full disk for one file, through the platform's seam: the file whose path
// ends with the given name takes only so many more bytes (a write that needs
// more stops short there, and the next is refused with ENOSPC), or opening it
// is refused with an errno. Every other file is left alone, so the program
// log can still tell what happens to the call log.
//
// Install before the program's threads start (it swaps seam entries); the
// room and the refusal are atomics and may change while they run. The
// fixtures' PlatSysReset() takes the faults out again. One file at a time.
#pragma once

namespace disk_faults {

void Install(const char* name);
void SetRoom(long bytes);   // -1: as much as the disk has (the default)
void RefuseOpen(int code);  // 0: opens (the default)

}  // namespace disk_faults
