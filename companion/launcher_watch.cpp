/*
 * Turns the launcher's end into an event of the message loop: a process descriptor is opened for
 * it, the parent is checked once more, and a callback that ends the companion is registered.
 */
#include "companion/launcher_watch.h"

#include <unistd.h>

#include "companion/companion_exit.h"
#include "companion/process_descriptor.h"
#include "companion/screensaver_window.h"
#include "platform/message_loop.h"

namespace {

void end_if_launcher_ended(void* context) {
    if (process_descriptor_ended(static_cast<int>(reinterpret_cast<long>(context)))) {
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
    // The descriptor's number travels in the context pointer itself, so nothing allocated has to
    // outlive this call.
    platform::add_event_source(descriptor, end_if_launcher_ended,
                               reinterpret_cast<void*>(static_cast<long>(descriptor)));
}
