// A second user of this machine, played by child processes, for the tests of
// what another user could do to Vexor's folders and files.
//
// Taking another uid needs root: without it (or when no free uid can be
// found) Available() is false and Why() says so, for GTEST_SKIP. The uid and
// gid are ones no account of this machine uses, so nothing of a real user
// is touched. The child runs act and ends with its result as exit code; use
// it only from a test's own thread, with no other thread of the test busy
// (the child, forked, may only rely on what the test thread holds).
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>

class OtherUser {
 public:
  OtherUser();

  bool Available() const { return why_.empty(); }
  const std::string& Why() const { return why_; }
  uid_t Uid() const { return uid_; }
  gid_t Gid() const { return gid_; }

  // Runs act as the other user in a child process and waits up to
  // timeoutMs: act's result, or -1 (the child could not become the user,
  // was killed, or took too long).
  int Run(const std::function<int()>& act, int timeoutMs = 10000) const;
  // Starts act as the other user in a child process and returns its pid at
  // once (for an intruder that must run beside the test: a listener).
  // Collect it with Wait.
  pid_t Start(const std::function<int()>& act) const;
  // Waits up to timeoutMs for a child of Start: its exit code, or -1 (then
  // it is killed).
  static int Wait(pid_t pid, int timeoutMs);

 private:
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::string why_;
};
