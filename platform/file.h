// Files, as the core needs them: whole-file reads, appends of whole lines,
// sizes and stamps, delete, rename, folder creation and checks, and the atomic
// replacement of a file.
//
// They hold who called whom: every file made here is readable and writable
// by its owner only (0600), every folder made here is 0700.
//
// Byte-exact: nothing translates line ends; callers that write text lines add
// CR LF themselves. Any thread may call these; a PlatFile is used by one thread
// at a time. Failures return the failure value and leave errno
// (PlatLastError) set.
#pragma once

#include <cstddef>

struct PlatFile;  // an open file, owned by whoever opened it

enum PlatOpenMode {
  PLAT_OPEN_READ,      // existing file, read only ("rb")
  PLAT_OPEN_WRITE,     // created or emptied ("wb")
  PLAT_OPEN_APPEND,    // created if missing, every write goes to the end ("ab")
};

PlatFile* PlatFileOpen(const char* path, PlatOpenMode mode);  // nullptr on failure
// Reads up to count bytes; the number read, or -1 on failure.
long long PlatFileRead(PlatFile* file, void* buffer, size_t count);
// Writes all count bytes (one write call for an append, so a line lands whole);
// 1 when all were written, 0 on failure.
int PlatFileWrite(PlatFile* file, const void* data, size_t count);
// Appends all count bytes or none, for a file opened with PLAT_OPEN_APPEND
// that no other program appends to at the same time (the two logs): a write
// that stops short (a full disk takes part of a line, then refuses the rest)
// is cut back off, so the file keeps its old length and no torn line is left
// for the next one to join. 1 when all were written; 0 on failure, with errno
// of the failing write (or of measuring the file, in which case nothing was
// written).
int PlatFileAppendWhole(PlatFile* file, const void* data, size_t count);
long long PlatFileSizeOf(PlatFile* file);  // -1 on failure
int PlatFileClose(PlatFile* file);         // 1, or 0 when closing failed

long long PlatFileSize(const char* path);  // -1 when missing or not measurable

// What tells one version of a file from the next without reading it: which
// file it is (device, inode: a replacement by rename is a new one), its
// size and the times of its last change of content and of status, to the
// nanosecond.
struct PlatFileStamp {
  unsigned long long device;
  unsigned long long inode;
  long long size;
  long long changedSeconds;
  long long changedNanoseconds;
  long long statusSeconds;
  long long statusNanoseconds;
};
// The stamp of the file at path, a link followed: 1, or 0 when there is
// nothing there or it cannot be looked at (PlatLastError tells: ENOENT for
// nothing there), the stamp then all 0.
int PlatFileGetStamp(const char* path, PlatFileStamp* stamp);

int PlatFileDelete(const char* path);      // 1, or 0
int PlatPathExists(const char* path);      // 1 when anything is there
int PlatFileRename(const char* from, const char* to);  // 1, or 0; replaces `to`
// Makes path a symbolic link to target, replacing a link already there but
// nothing else. 1, or 0 with PlatLastError set: EEXIST when something that
// is no link is there.
int PlatLinkReplace(const char* path, const char* target);

enum PlatFolderResult {
  PLAT_FOLDER_CREATED = 0,
  PLAT_FOLDER_EXISTS = 1,     // EEXIST: the folder (or a file of that name) is there
  PLAT_FOLDER_NO_PATH = 2,    // ENOENT: the parent folder is missing
  PLAT_FOLDER_FAILED = 3,     // any other reason; PlatLastError tells
};
// Creates the last level of path only (mode 0700).
PlatFolderResult PlatCreateFolder(const char* path);

enum PlatFolderAccess {
  // Others may look in, but only this user may change anything there (the
  // data folder). A symbolic link of this user's own to such a folder counts.
  PLAT_FOLDER_OTHERS_MAY_READ,
  // Nobody else may even look in (mode 0700), and the folder is no link (the
  // folder of the lock and the feed socket).
  PLAT_FOLDER_OURS_ALONE,
};
// 1 when path is a folder that nobody but this user can change: owned by
// this user (by uid alone, so root, too, refuses a folder of another user's),
// group and others without write permission (without any, for
// PLAT_FOLDER_OURS_ALONE), and no folder above it, or above the folder a link
// names, that everybody may write to without the sticky bit (there anyone
// could swap the folder for one of their own). 0 with PlatLastError EACCES
// when refused, or the error of looking at it.
int PlatFolderIsPrivate(const char* path, PlatFolderAccess access);
// The last check of PlatFolderIsPrivate alone: 1 when no folder from path
// (which must be there) up to the root may be written by everybody without
// the sticky bit; 0 with errno set.
int PlatNoSwappableFolderAbove(const char* path);

// Replaces the file at path with data: writes a temporary file in the same
// folder, flushes it to disk, renames it over the old one and flushes the
// folder. A crash or a full disk leaves the old file or the new one, never a
// truncated one. An existing file that may not be written is refused (errno
// from opening it for writing), as a write in place would be; a symbolic link
// is written through (it stays a link, its file is replaced). The new file
// keeps the old one's permissions, a new one is 0600. The temporary file is
// made new (never opened through a link or over an existing file) under a
// name nobody can guess: the file's name, ".tmp" and six random letters or
// digits. 1 on success; 0 on failure, with the old file untouched and the
// temporary file removed.
int PlatFileWriteAtomic(const char* path, const void* data, size_t count);

// Removes the temporary files that replacements of path killed before their
// rename left behind (beside path, or beside the file a link at path names):
// regular files of this user whose names are path's name, ".tmp" and six
// letters or digits (or the digits of a process id, as older versions named
// them). Nothing else is touched. Call it only while no replacement of path
// can run (under the single-instance lock). The number removed.
int PlatFileRemoveStaleTemps(const char* path);
