#include "companion/task_process_watch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "companion/process_descriptor.h"
#include "platform/message_loop.h"

namespace {

// /proc/<pid>/stat's fields after the command's closing parenthesis: the
// start time (field 22, clock ticks since boot) is the 20th.
constexpr int start_time_place_after_command = 20;
// The boot time in /proc/stat is whole seconds, and a state's writer may
// have written it in the second it started.
constexpr double start_time_slack_seconds = 1.0;

bool boot_time(double& seconds_since_epoch) {
    std::ifstream stat("/proc/stat");
    std::string key;
    while (stat >> key) {
        if (key == "btime") return static_cast<bool>(stat >> seconds_since_epoch);
        stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return false;
}

// When the process started, in seconds since the epoch; false where /proc
// does not show it.
bool process_start_time(long pid, double& started_at) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    std::ifstream file(path);
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command may hold blanks and parentheses itself.
    const std::size_t command_end = stat.rfind(')');
    if (command_end == std::string::npos) return false;
    std::istringstream fields(stat.substr(command_end + 1));
    std::string field;
    for (int place = 0; place < start_time_place_after_command; ++place) {
        if (!(fields >> field)) return false;
    }
    double boot = 0;
    const long ticks_per_second = sysconf(_SC_CLK_TCK);
    if (!boot_time(boot) || ticks_per_second <= 0) return false;
    started_at = boot + std::strtod(field.c_str(), nullptr) / static_cast<double>(ticks_per_second);
    return true;
}

void end_if_task_process_ended(void* context) {
    const auto& watch = *static_cast<const task_process_watch*>(context);
    if (watch.descriptor >= 0 && process_descriptor_ended(watch.descriptor) && watch.on_end) {
        watch.on_end();
    }
}

void stop_watching(task_process_watch& watch) {
    if (watch.descriptor < 0) return;
    platform::remove_event_source(watch.descriptor);
    close(watch.descriptor);
    watch.descriptor = -1;
}

}  // namespace

void watch_task_process(task_process_watch& watch, const task_state& state) {
    if (state.writer_pid == watch.pid) return;
    // A new writer: the task was started again in the slot.
    stop_watching(watch);
    watch.pid = state.writer_pid;
    const int descriptor = open_process_descriptor(watch.pid);
    if (descriptor < 0) return;
    // Read after the descriptor is open: had the writer ended and its number
    // gone to a process started since, this would show that process's start.
    double started_at = 0;
    if (!process_start_time(watch.pid, started_at) ||
        started_at > state.written_at + start_time_slack_seconds) {
        close(descriptor);
        return;
    }
    watch.descriptor = descriptor;
    platform::add_event_source(descriptor, end_if_task_process_ended, &watch);
}
