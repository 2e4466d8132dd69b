// The seam between platform/thread_posix.cpp and the system, in the manner of
// platform/syscalls.h: a test makes thread creation fail on purpose.
//
// Only platform/*_posix.cpp and tests include this header. Swap entries while
// no thread is being created; PlatThreadSysReset afterwards.
#pragma once

#include <pthread.h>

struct PlatThreadSyscalls {
  int (*create)(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*),
                void* argument);
};

PlatThreadSyscalls& PlatThreadSys();
void PlatThreadSysReset();
