/*
 * Catches standard error by pointing descriptor 2 at a temporary file, so output that bypasses
 * stdio is caught too. The old descriptor is kept as a duplicate and put back by the destructor.
 */
#include "support/stderr_capture.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "support/temp_dir.h"

StderrCapture::StderrCapture() {
  char pattern[] = "/tmp/vexor-stderr-XXXXXX";
  int fd = mkstemp(pattern);
  if (fd < 0) return;
  path_ = pattern;
  // Text buffered before the capture must still reach the old target.
  std::fflush(stderr);
  saved_ = dup(2);
  dup2(fd, 2);
  close(fd);
}

StderrCapture::~StderrCapture() {
  std::fflush(stderr);
  if (saved_ >= 0) {
    dup2(saved_, 2);
    close(saved_);
  }
  if (!path_.empty()) unlink(path_.c_str());
}

std::string StderrCapture::Text() const {
  std::fflush(stderr);
  return path_.empty() ? std::string() : ReadFileBytes(path_);
}

std::vector<std::string> StderrCapture::Lines() const {
  std::vector<std::string> lines;
  std::string text = Text();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a newline counts too.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
