// Process descriptors (pidfd_open, Linux 5.3): a descriptor that becomes
// readable once its process has ended, which the message loop can wait on
// beside the X connection.
#pragma once

// The descriptor of process `pid`, or -1 where the kernel gives none (before
// Linux 5.3, a seccomp filter that refuses the call, no such process).
int open_process_descriptor(long pid);

// Whether the descriptor's process has ended; never blocks.
bool process_descriptor_ended(int descriptor);
