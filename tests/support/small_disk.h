// A small file system of a test's own, to run out of room for real: a tmpfs
// of a few pages mounted on a folder, unmounted again when the SmallDisk goes
// (lazily, if a program still holds a file in it). Mounting needs the right
// to (root, as in CI); where it is refused, Mounted() is false and the test
// skips with Refusal():
//
//   SmallDisk disk(dir.File("disk"), 64);
//   if (!disk.Mounted()) GTEST_SKIP() << disk.Refusal();
//   disk.Fill();   // the next write that needs a page fails with ENOSPC
//   ...
//   disk.Free();
//
// Room is taken a page (kDiskPage bytes) at a time: a file may still grow
// into what is left of its last page on a full disk, and a write that needs
// one page more stops short there, as on any full disk. The helpers use the
// system calls directly, never the program's seam, so a test may have faults
// injected meanwhile. One thread.
#pragma once

#include <string>

constexpr long kDiskPage = 4096;

class SmallDisk {
 public:
  // Makes folder when missing and mounts a tmpfs of kilobytes on it.
  SmallDisk(const std::string& folder, int kilobytes);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool Mounted() const { return mounted_; }
  const std::string& Refusal() const { return refusal_; }
  const std::string& Folder() const { return folder_; }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

  // Takes every free page with a file of its own, ".filler" in the folder.
  void Fill();
  // Gives the filler's pages back.
  void Free();
  // Sets aside bytes of room after the end of the existing file at path, so
  // its appends go on while the disk is otherwise full. false on failure.
  bool Reserve(const std::string& path, long bytes);

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string refusal_;
};

// The text of a file of pages pages less room bytes (at least 2 bytes in
// all), in lines of 'x' ending with CR LF: on a full disk such a file takes
// the first room bytes of its next line and refuses the rest.
std::string TextLeavingRoom(long pages, long room);
