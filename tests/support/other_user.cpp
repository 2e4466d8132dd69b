/*
 * Picks a number that neither the password nor the group database holds as uid and gid, then forks
 * children that switch to it, run a callback and return its result as exit code.
 */
#include "support/other_user.h"

#include <chrono>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

OtherUser::OtherUser() {
  if (geteuid() != 0) {
    why_ = "needs root to act as a second user (run the tests as root, as CI does)";
    return;
  }
  for (uid_t id = 47000; id < 48000; id++) {
    if (!getpwuid(id) && !getgrgid(id)) {
      uid_ = id;
      gid_ = id;
      return;
    }
  }
  why_ = "no free uid between 47000 and 48000 to play the second user";
}

pid_t OtherUser::Start(const std::function<int()>& act) const {
  if (!Available()) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    // Groups and gid go first, since after setuid the child lacks the rights to change them. Run
    // reads 125 as -1, even when act itself returned it.
    if (setgroups(0, nullptr) != 0 || setgid(gid_) != 0 || setuid(uid_) != 0) _exit(125);
    // _exit skips the exit handlers and stdio buffers copied from the parent; an act result of -1
    // arrives as 255.
    _exit(act() & 0xff);
  }
  return pid;
}

int OtherUser::Wait(pid_t pid, int timeoutMs) {
  if (pid <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int OtherUser::Run(const std::function<int()>& act, int timeoutMs) const {
  int code = Wait(Start(act), timeoutMs);
  return code == 125 ? -1 : code;
}
