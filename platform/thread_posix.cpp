#include "platform/thread.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <new>
#include <pthread.h>
#include <utility>

#include "platform/error.h"
#include "platform/syscalls.h"

// The thread exists from creation on and waits at its gate until it is
// started (it runs the body) or joined unstarted (it returns at once).
struct PlatThread {
  pthread_t id;
  PlatThreadBody body;
  std::mutex gateMutex;
  std::condition_variable gate;
  int state;  // guarded by gateMutex: 0 suspended, 1 started, 2 released unstarted
};

namespace {

void* Trampoline(void* raw) {
  PlatThread* thread = static_cast<PlatThread*>(raw);
  int state;
  {
    std::unique_lock<std::mutex> hold(thread->gateMutex);
    thread->gate.wait(hold, [thread] { return thread->state != 0; });
    state = thread->state;
  }
  if (state == 1) thread->body();
  return nullptr;
}

}  // namespace

PlatThread* PlatThreadCreateSuspended(PlatThreadBody body) {
  PlatThread* thread = new (std::nothrow) PlatThread;
  if (!thread) {
    PlatSetLastError(ENOMEM);
    return nullptr;
  }
  thread->body = std::move(body);
  thread->state = 0;

  // The new thread inherits the signal mask in force while it is created.
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  PlatSys().pthread_sigmask(SIG_SETMASK, &all, &previous);
  int rc = PlatSys().pthread_create(&thread->id, nullptr, Trampoline, thread);
  PlatSys().pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (rc != 0) {
    delete thread;
    PlatSetLastError(static_cast<unsigned>(rc));
    return nullptr;
  }
  return thread;
}

void PlatThreadStart(PlatThread* thread) {
  if (!thread) return;
  std::lock_guard<std::mutex> hold(thread->gateMutex);
  if (thread->state == 0) thread->state = 1;
  thread->gate.notify_all();
}

void PlatThreadJoin(PlatThread* thread) {
  if (!thread) return;
  {
    std::lock_guard<std::mutex> hold(thread->gateMutex);
    if (thread->state == 0) thread->state = 2;
    thread->gate.notify_all();
  }
  PlatSys().pthread_join(thread->id, nullptr);
  delete thread;
}
