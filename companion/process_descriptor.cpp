#include "companion/process_descriptor.h"

#include <poll.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <limits>

// glibc wraps pidfd_open only from 2.36; the binaries shipped are built
// against 2.31, so the system call is made directly (434 on every architecture).
#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

int open_process_descriptor(long pid) {
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return -1;
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

bool process_descriptor_ended(int descriptor) {
    pollfd process{descriptor, POLLIN, 0};
    return poll(&process, 1, 0) > 0;
}
