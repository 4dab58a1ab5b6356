// without_process_descriptors PROGRAM [ARGUMENT]...: runs PROGRAM where the
// kernel gives no process descriptors, as on Linux before 5.3 or under a
// container runtime's seccomp filter that refuses pidfd_open: the same kind
// of filter, installed here, makes the call fail with ENOSYS for PROGRAM and
// every process it starts. An environment switch in the program would test
// the switch; this tests the program's way round a kernel that says no.
#include <errno.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// pidfd_open has this number on every architecture.
constexpr unsigned pidfd_open_call = 434;
// The status that tells the test the filter could not be put in force.
constexpr int cannot_filter_status = 125;

#if defined(__x86_64__)
constexpr unsigned this_architecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned this_architecture = AUDIT_ARCH_AARCH64;
#elif defined(__i386__)
constexpr unsigned this_architecture = AUDIT_ARCH_I386;
#elif defined(__arm__)
constexpr unsigned this_architecture = AUDIT_ARCH_ARM;
#else
constexpr unsigned this_architecture = 0;
#endif

bool refuse_process_descriptors() {
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, this_architecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, pidfd_open_call, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    // Without it only a privileged process may install a filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
    return prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The filter is in force only if the call now fails as a kernel without it fails.
bool process_descriptors_refused() {
    return syscall(pidfd_open_call, getpid(), 0) == -1 && errno == ENOSYS;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: without_process_descriptors PROGRAM [ARGUMENT]...\n", stderr);
        return 2;
    }
    if (this_architecture == 0 || !refuse_process_descriptors() || !process_descriptors_refused()) {
        std::fprintf(stderr, "without_process_descriptors: cannot refuse pidfd_open here: %s\n",
                     std::strerror(errno));
        return cannot_filter_status;
    }
    execvp(argv[1], argv + 1);
    std::fprintf(stderr, "without_process_descriptors: cannot run %s: %s\n", argv[1],
                 std::strerror(errno));
    return 127;
}
