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
//
// A systemd unit with StateDirectory= and RuntimeDirectory= (the system
// service, one instance per line) sets $STATE_DIRECTORY and
// $RUNTIME_DIRECTORY: then the first is the data folder as it is, and the
// second the run-time folder, ahead of $XDG_RUNTIME_DIR. Nothing else sets
// them, so a program started any other way sees none of this. Such a
// run-time folder may be open to the service's group (RuntimeDirectoryMode=
// 0750), which is how admins reach the service: it is trusted when it is a
// real folder that nobody but its owner may change, owned by this user or by
// the service's user (kServiceUser).
#pragma once

#include <cstddef>

// An absolute $XDG_RUNTIME_DIR, or nullptr when it is not set or not absolute.
const char* PlatRuntimeFolder();

// The first path of an absolute $RUNTIME_DIRECTORY / $STATE_DIRECTORY (a
// unit with several lists them separated by ":"), copied into destination;
// 0 with an empty destination when it is not set, not absolute or too long.
int PlatServiceRunFolder(char* destination, size_t size);
int PlatServiceStateFolder(char* destination, size_t size);
// 1 when the run-time folder is a service's ($RUNTIME_DIRECTORY).
int PlatRunFolderIsService();

// The user the system service runs as (its sysusers.d file makes it), and
// the folders its units give it: the system service's data and run-time
// folders, and one of each per line below them. VEXOR_SERVICE_ROOT, when
// set, is put in front of both (a test's folder, a chroot).
inline constexpr char kServiceUser[] = "vexor";
inline constexpr char kServiceStateFolder[] = "/var/lib/vexor";
inline constexpr char kServiceRunFolder[] = "/run/vexor";
// The system service's folder (state: its data folder, else its run-time
// folder), or with line a line's folder below it. 1, or 0 when it does not
// fit.
int PlatServiceFolder(bool state, const char* line, char* destination, size_t size);

// For a client (vexor-ctl) that names a service: from now on this process's
// data and run-time folders are the service's (line nullptr: the system
// service's), as if its unit had started it. 1, or 0 when a path does not
// fit. PlatLeaveServiceFolders puts back a process that was started outside
// any unit.
int PlatUseServiceFolders(const char* line);
void PlatLeaveServiceFolders();
// The names of the folders below the system service's run-time folder (one
// per line's service), in name order, at most max of them: how many. 0 when
// there is none or it cannot be read.
int PlatServiceLineFolders(char (*names)[64], int max);

// A service's run-time folder a client may talk to: a real folder (no
// link), owned by this user or by kServiceUser, that neither group nor
// others may write to, with no folder above it that others could swap. 1
// with the owner's uid in *owner (when not nullptr); 0 with PlatLastError
// set (ENOENT: not there; EACCES: refused).
int PlatServiceFolderTrusted(const char* path, unsigned* owner);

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
// *owner (when not nullptr) gets the uid the program must run as: this
// user's, or for a service's folder its owner's.
int PlatRunFolderCheck(unsigned* owner = nullptr);

// The data folder's path, without a trailing "/": a service's
// $STATE_DIRECTORY as it is, else "Vexor" in $APPDATA when that is set and
// not empty, else in the working directory. 1, or 0 with an
// empty destination when there is neither. A path longer than size - 1 is
// cut to fit: the caller sees it by its length and refuses it as too long.
// Nothing is made or checked.
int PlatDataFolderPath(char* destination, size_t size);

// The path of the file name in folder, which may end with "/" or not. 1, or
// 0 with PlatLastError ENAMETOOLONG when it does not fit size.
int PlatFolderFilePath(const char* folder, const char* name, char* destination, size_t size);
