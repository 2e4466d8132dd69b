// Standard error of this process, caught in a file while a StderrCapture
// lives: what the core tells there (its last resort) can then be asserted.
// One at a time; the thread that makes it reads it.
#pragma once

#include <string>
#include <vector>

class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();  // standard error is put back
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;

  // Everything written to standard error since the capture began.
  std::string Text() const;
  // The same, one line each, without the newlines.
  std::vector<std::string> Lines() const;

 private:
  int saved_ = -1;
  std::string path_;
};
