/*
 * Measures how much processor time each thread of a process uses, from the stat files under
 * /proc/PID/task. One reader takes a snapshot of every thread's ticks and nice value; the other
 * functions compare threads within a snapshot or the same thread across several. Times are in the
 * kernel's clock ticks, so short bursts of work may not show. The waiting functions poll every 50
 * milliseconds until a deadline.
 */
#include "tests/support/thread_times.h"

#include <dirent.h>

#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

namespace zf_test {

namespace {

using clock = std::chrono::steady_clock;

// Returns -1 for a thread that is not there, which differs from 0, a thread that has hardly run.
long ticks_of(pid_t pid, const std::string& tid) {
    const auto ticks = thread_cpu_ticks(pid);
    const auto found = ticks.find(tid);
    return found == ticks.end() ? -1 : found->second;
}

// The cast is needed because a time point counted in double seconds does not convert implicitly to
// the clock's integer one.
clock::time_point after(double seconds) {
    return clock::now() +
           std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

namespace {

// What /proc says of one thread: its processor time and its nice value.
struct thread_stat {
    std::string tid;
    long ticks = 0;
    int nice = 0;
};

// Returns an empty list when the process is gone. Threads may come and go during the scan, so the
// result is not an exact picture of one instant.
std::vector<thread_stat> thread_stats(pid_t pid) {
    std::vector<thread_stat> stats;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(base.c_str());
    if (!tasks) return stats;
    while (dirent* entry = readdir(tasks)) {
        const std::string tid = entry->d_name;
        if (tid[0] == '.') continue;
        const std::string stat = read_file(base + "/" + tid + "/stat");
        const std::size_t name_end = stat.rfind(')');
        // A thread that ended after readdir listed it reads as "" and is skipped here.
        if (name_end == std::string::npos) continue;
        // After the name: state, then 10 fields, utime, stime, 3 more fields, nice.
        std::istringstream fields(stat.substr(name_end + 2));
        std::string field;
        for (int i = 0; i < 11; ++i) fields >> field;
        long utime = 0, stime = 0;
        fields >> utime >> stime;
        for (int i = 0; i < 3; ++i) fields >> field;
        thread_stat one{tid, 0, 0};
        if (!(fields >> one.nice)) continue;  // gone while being read
        one.ticks = utime + stime;
        stats.push_back(one);
    }
    closedir(tasks);
    return stats;
}

}  // namespace

std::map<std::string, long> thread_cpu_ticks(pid_t pid) {
    std::map<std::string, long> ticks;
    for (const thread_stat& one : thread_stats(pid)) ticks[one.tid] = one.ticks;
    return ticks;
}

std::string lowest_priority_thread(pid_t pid) {
    std::string found;
    // Below the lowest nice value Linux has, -20, so the first thread is taken whatever its value.
    int highest_nice = -100;
    long found_ticks = -1;
    for (const thread_stat& one : thread_stats(pid)) {
        // A higher nice value means lower priority; equal values are decided by processor time. Of
        // threads with nice 0 and 500 ticks, 19 and 3, 19 and 7, the last is chosen.
        if (one.nice > highest_nice || (one.nice == highest_nice && one.ticks > found_ticks)) {
            highest_nice = one.nice;
            found_ticks = one.ticks;
            found = one.tid;
        }
    }
    return found;
}

// Starting from -1 lets a thread with 0 ticks win. On a tie the first in the map's string order
// stays, and an empty map gives "".
std::string busiest_thread(const std::map<std::string, long>& ticks) {
    std::string busiest;
    long most = -1;
    for (const auto& [tid, count] : ticks) {
        if (count > most) most = count, busiest = tid;
    }
    return busiest;
}

std::string busiest_thread_during(pid_t pid, double seconds) {
    const auto before = thread_cpu_ticks(pid);
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    std::map<std::string, long> gained = thread_cpu_ticks(pid);
    for (auto& [tid, ticks] : gained) {
        const auto earlier = before.find(tid);
        // A thread that started during the interval keeps its full count. With 50 and 5 ticks
        // before, and 52, 30 and a new thread's 4 after, the gains are 2, 25 and 4, so the second
        // wins.
        if (earlier != before.end()) ticks -= earlier->second;
    }
    return busiest_thread(gained);
}

bool wait_until_thread_holds_still(pid_t pid, const std::string& tid, double quiet_seconds,
                                   double seconds) {
    const auto deadline = after(seconds);
    long quiet_from = ticks_of(pid, tid);
    auto quiet_since = clock::now();
    while (clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const long now = ticks_of(pid, tid);
        if (now < 0) return false;
        // One tick of drift is tolerated, but the baseline stays where it was, so slow progress
        // adds up: from 100, a count of 101 passes as still and 102 restarts the quiet period.
        if (now - quiet_from > 1) {
            quiet_from = now;
            quiet_since = clock::now();
        } else if (clock::now() - quiet_since >= std::chrono::duration<double>(quiet_seconds)) {
            return true;
        }
    }
    return false;
}

// Counts the ticks gained since this call, not the thread's total. It gives up early when the
// thread has gone.
bool wait_until_thread_runs(pid_t pid, const std::string& tid, long ticks, double seconds) {
    const auto deadline = after(seconds);
    const long start = ticks_of(pid, tid);
    while (clock::now() < deadline) {
        const long now = ticks_of(pid, tid);
        if (now < 0) return false;
        if (now - start >= ticks) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

}  // namespace zf_test
