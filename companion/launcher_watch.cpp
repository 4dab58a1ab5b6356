#include "companion/launcher_watch.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "companion/companion_exit.h"
#include "companion/screensaver_window.h"
#include "platform/message_loop.h"

namespace {

// glibc wraps pidfd_open only from 2.36; the binaries shipped are built
// against 2.31, so the system call is made directly (434 on every architecture).
#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif

int open_process_descriptor(long pid) {
    return static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

// The descriptor becomes readable when the process has ended.
void end_if_launcher_ended(void* context) {
    pollfd launcher{static_cast<int>(reinterpret_cast<long>(context)), POLLIN, 0};
    if (poll(&launcher, 1, 0) > 0) {
        end_companion(0, screensaver_end_text(screensaver_end::launcher_gone));
    }
}

}  // namespace

void end_with_launcher(long launcher) {
    const int descriptor = open_process_descriptor(launcher);
    if (descriptor < 0) return;
    // It may have ended before the descriptor was opened, its number taken by another since.
    if (static_cast<long>(getppid()) != launcher) {
        end_companion(0, screensaver_end_text(screensaver_end::launcher_gone));
    }
    platform::add_event_source(descriptor, end_if_launcher_ended,
                               reinterpret_cast<void*>(static_cast<long>(descriptor)));
}
