// The end of the process that started the companion, as soon as it comes:
// XScreenSaver ends a screensaver's hack with SIGTERM and leaves the hack's
// children running, and a companion whose screensaver has ended must not
// outlive it by more than a moment.
#pragma once

// Watches `launcher`, the companion's parent, from the message loop: the
// companion ends with status 0 once it has ended. Where the kernel cannot
// watch a process (Linux before 5.3), the looks at the slot find it gone
// (keep_filling_screensaver_window) a little later.
void end_with_launcher(long launcher);
