// The per-user folders the program keeps its run-time files in (the
// single-instance lock, the feed socket). Any thread may call these.
#pragma once

// An absolute $XDG_RUNTIME_DIR (private to the user, 0700), or nullptr when
// it is not set or not absolute.
const char* PlatRuntimeFolder();

// An absolute $TMPDIR, else "/tmp": shared with other users, so whatever is
// made there must be checked for ownership.
const char* PlatTempFolder();
