// Reading and writing keys of an initialisation (INI) file held in memory.
//
// The settings file is the only user. A file is loaded whole into an IniText,
// read and changed there, and written back whole and atomically, so a crash
// or a full disk never leaves half a file. The caller owns the IniText and
// frees it with IniFree; nothing here is shared, and an IniText is used by
// one thread at a time (the settings use it on the main thread only).
//
// The rules, which hold for any bytes a file may carry:
// - Lines end at LF. Carriage returns just before the LF (or before the end
//   of the file) belong to the line end, so CR LF and LF files read alike. A
//   last line without a line end is a line. No length limit applies to a
//   line; a NUL or other binary byte is an ordinary byte of its line.
// - Blanks are spaces and tabs. A line whose first non-blank byte is ";" is a
//   comment. A line whose first non-blank byte is "[" and that has a "]"
//   after it is a section line; the name lies between the "[" and the first
//   "]", blanks around it dropped, and the rest of the line is ignored. A
//   line starting with "[" without a "]" has no meaning.
// - Any other line with an "=" is a key line: the name is the text before the
//   first "=", the value the text after it, each with the blanks around it
//   dropped. A line whose name is empty, and a line without "=", has no
//   meaning: it is never read, and it is kept when the file is written.
// - Names are matched without regard to the case of A to Z (other bytes must
//   be equal). Key lines before the first section line belong to no section
//   and are never found.
// - With duplicate sections or keys the first one wins, for reading and for
//   writing alike; later duplicates are kept as they are.
// - Writing a key replaces the bytes after the "=" of its line up to the line
//   end, so the name as it was written, the blanks before the "=" and the
//   line's own line end stay. A missing key is added as "key=value" after the
//   last line of its section that is not blank and not a comment (so blank
//   lines and a comment before the next section stay where they are). A
//   missing section is added at the end of the file. Added lines end with
//   CR LF; a last line without a line end gets one before anything is added
//   after it. Every other byte of the file stays as it was.
// - A value to write is cut at its first CR or LF, so it cannot start a line
//   of its own.
// - Removing a key takes out its whole line, line end included; every other
//   byte stays.
#pragma once

#include <cstddef>
#include <cstdint>

// The whole file. bytes is a heap buffer of length bytes (not NUL-terminated;
// it may hold NULs), or nullptr while empty.
struct IniText {
  char* bytes;
  size_t length;
  size_t capacity;
};

// Larger files are not settings files of ours; they are refused rather than
// read into memory.
constexpr size_t kIniMaxFileBytes = 16u * 1024u * 1024u;

enum IniLoadResult {
  INI_LOADED = 0,   // the file was read
  INI_MISSING = 1,  // there is no file: an empty text
  INI_FAILED = 2,   // the file is there but could not be read (or is not a
                    // regular file, is too large, or memory ran out): an
                    // empty text
};

// An empty IniText, ready to use. (A zero-initialised one is empty too.)
void IniInit(IniText* ini);
// Frees the buffer and leaves ini empty.
void IniFree(IniText* ini);

// Replaces ini's content with the file at path.
IniLoadResult IniLoad(IniText* ini, const char* path);
// Replaces ini's content with count bytes of data. 1, or 0 when memory ran
// out (ini is then empty).
int IniSetText(IniText* ini, const char* data, size_t count);

// Copies the key's value, cut to size - 1 characters, to destination and
// gives its length; a missing key gives the default (cut alike). size must be
// at least 1.
size_t IniGetString(const IniText* ini, const char* section, const char* key, const char* fallback,
                    char* destination, size_t size);

// The signed decimal number at the start of the key's value: an optional "+"
// or "-" and digits, taken modulo 2^32, so 4294967295 reads as -1. A value
// that does not start with a number (an empty one too) reads 0; a missing key
// gives the default.
int32_t IniGetInt(const IniText* ini, const char* section, const char* key, int32_t fallback);

// 1 when the section has a line for the key (whatever its value), else 0.
int IniHasKey(const IniText* ini, const char* section, const char* key);

// Writes key=value into section by the rules above. 1, or 0 (ini unchanged)
// when memory ran out or a name holds a byte that cannot stand in a name
// (CR, LF, "=" in a key, "]" in a section, a key starting with ";" or "[", or
// a name that is empty or has blanks around it). value must not point into
// ini.
int IniSetString(IniText* ini, const char* section, const char* key, const char* value);

// Removes the key's line from section (the first one, as for writing). 1
// when it was there, 0 when there was none.
int IniRemoveKey(IniText* ini, const char* section, const char* key);

// Replaces the file at path with ini's content in one atomic write.
// 1, or 0 with the old file untouched.
int IniSave(const IniText* ini, const char* path);
