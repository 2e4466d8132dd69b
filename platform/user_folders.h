// The per-user folder the running program keeps its run-time files in (the
// single-instance lock, the feed socket, any other socket of the program),
// and where its data folder is. Any thread may call these.
//
// The folder is $XDG_RUNTIME_DIR when that is set and absolute (the session
// made it for the user alone). Without it, a folder of our own, "vexor" in
// the user's cache folder ($XDG_CACHE_HOME when absolute, else ".cache" in
// the home folder: $HOME when absolute, else the user database's), as long
// as that cache folder is there or can be made; only without a usable home,
// "vexor-<uid>" in the temp folder ($TMPDIR when absolute, else /tmp). A
// folder of our own must be a real folder, not a link, of this user, that
// nobody else may even look into (0700); another one there is refused, never
// replaced, since anyone could have put it there.
#pragma once

#include <cstddef>

// An absolute $XDG_RUNTIME_DIR, or nullptr when it is not set or not absolute.
const char* PlatRuntimeFolder();

// An absolute $TMPDIR, else "/tmp": shared with other users.
const char* PlatTempFolder();

// The run-time folder's path (nothing is made or checked). 1, or 0 when it
// does not fit size.
int PlatRunFolderPath(char* destination, size_t size);

// The path of the file name in the run-time folder. 1, or 0 when it does not
// fit size.
int PlatRunFilePath(const char* name, char* destination, size_t size);

// For the program, before it makes its run-time files: makes a folder of our
// own when it is missing (mode 0700; the cache folder above it too), then
// checks it. 1 when it may be used; 0 with PlatLastError set (EACCES: the
// folder is another user's, open to others, or a link).
int PlatRunFolderPrepare();

// For a client about to talk to the program: checks the folder without
// making anything, so that a client never trusts a folder someone else made.
// 1 when it may be trusted; 0 with PlatLastError set (ENOENT: it is not
// there, so the program does not run; EACCES: as for PlatRunFolderPrepare).
int PlatRunFolderCheck();

// The data folder's path, without a trailing "/": "Vexor" in $APPDATA when
// that is set and not empty, else in the working directory. 1, or 0 with an
// empty destination when there is neither. A path longer than size - 1 is
// cut to fit: the caller sees it by its length and refuses it as too long.
// Nothing is made or checked.
int PlatDataFolderPath(char* destination, size_t size);

// The path of the file name in folder, which may end with "/" or not. 1, or
// 0 with PlatLastError ENAMETOOLONG when it does not fit size.
int PlatFolderFilePath(const char* folder, const char* name, char* destination, size_t size);
