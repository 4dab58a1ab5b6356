// Measures what publishing the task's state costs the worker (goal: its pass
// time within 0.1 % of the same passes without publishing). A thread stands
// in for the graphics thread: it wakes every 30 ms as the frame timer does
// and, in the rounds with publishing on, calls the publisher as the tick
// does; in the rounds with it off it only wakes. The worker's passes, with
// their fraction reports and checkpoints, run on the main thread meanwhile.
// On a busy machine the two pass times differ by more noise than the goal,
// so the benchmark also states the publisher's own processor time as a share
// of elapsed time: the most it could take from the worker, even on one core.
// The verdict rests on that bound.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "boinc_api.h"
#include "graphics_host/frame_tick.h"
#include "graphics_host/host_state.h"
#include "graphics_host/task_state_publisher.h"
#include "job/worker.h"

namespace {

constexpr double goal = 1.001;
constexpr auto tick_period = std::chrono::milliseconds(frame_tick_period_ms);

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The frame timer's stand-in; publishes only while `publishing` is set.
class tick_thread {
  public:
    tick_thread()
        : thread_([this] {
              while (!stop_.load()) {
                  std::this_thread::sleep_for(tick_period);
                  if (!publishing.load()) continue;
                  const double before = thread_cpu_seconds();
                  publish_task_state_if_due();
                  publisher_cpu.store(publisher_cpu.load() + thread_cpu_seconds() - before);
              }
          }) {}
    ~tick_thread() {
        stop_.store(true);
        thread_.join();
    }
    std::atomic<bool> publishing{false};
    // Processor time the publisher's calls took, on this thread alone.
    std::atomic<double> publisher_cpu{0};

  private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

bool enter_bench_slot(std::string& slot) {
    char pattern[] = "/tmp/zf_publish_bench_XXXXXX";
    if (!mkdtemp(pattern) || chdir(pattern) != 0) return false;
    slot = pattern;
    std::ofstream("init_data.xml") << "<app_init_data>\n<checkpoint_period>1</checkpoint_period>\n"
                                      "<user_name>Ada Quenlart</user_name>\n</app_init_data>\n";
    return boinc_init() == 0;
}

struct round_figures {
    double cpu = 1e9;
    double wall = 1e9;
    double slowest_cpu = 0;  // for the spread of the rounds: the noise
};

void run_round(std::FILE* out, int first_pass, int passes, round_figures& best) {
    const double cpu_before = thread_cpu_seconds();
    const double wall_before = wall_seconds();
    for (int p = 0; p < passes; ++p) run_job_pass(out, first_pass + p, 1.0);
    const double cpu = thread_cpu_seconds() - cpu_before;
    best.cpu = std::min(best.cpu, cpu);
    best.slowest_cpu = std::max(best.slowest_cpu, cpu);
    best.wall = std::min(best.wall, wall_seconds() - wall_before);
}

}  // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::atoi(argv[1]) : 5;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 16;
    std::string slot;
    if (!enter_bench_slot(slot)) {
        std::fprintf(stderr, "task_state_publish_bench: cannot start the library in a slot\n");
        return 1;
    }
    std::FILE* out = std::fopen("out.txt", "w");
    if (!out) return 1;

    round_figures off, on;
    std::uint64_t publications = 0;
    double publisher_cpu = 0, publishing_wall = 0;
    {
        tick_thread ticks;
        int first_pass = 0;
        for (int round = 0; round < rounds; ++round) {
            // Interleaved, and in turns first, so that a busy machine or a
            // drifting clock rate slows both alike.
            for (const bool publishing : {round % 2 == 0, round % 2 != 0}) {
                const std::uint64_t before = host_state.published_sequence;
                ticks.publishing.store(publishing);
                const double wall_before = wall_seconds();
                run_round(out, first_pass, passes, publishing ? on : off);
                if (publishing) publishing_wall += wall_seconds() - wall_before;
                first_pass += passes;
                ticks.publishing.store(false);
                std::this_thread::sleep_for(2 * tick_period);
                publications += host_state.published_sequence - before;
            }
        }
        publisher_cpu = ticks.publisher_cpu.load();
    }
    std::fclose(out);
    std::error_code ignored;
    std::filesystem::remove_all(slot, ignored);

    const double cpu_ratio = on.cpu / off.cpu;
    // All that publishing adds to the process: even taken wholly from the
    // worker's core it could not slow a pass by more than this share.
    const double publisher_share = publisher_cpu / publishing_wall;
    const double wall_ratio = on.wall / off.wall;
    std::printf("%-40s %10s %10s\n", "measure (best of rounds)", "off", "on");
    std::printf("%-40s %10.4f %10.4f\n", "worker, processor s/pass", off.cpu / passes,
                on.cpu / passes);
    std::printf("%-40s %10.4f %10.4f\n", "worker, wall-clock s/pass", off.wall / passes,
                on.wall / passes);
    std::printf("%-40s %10llu\n", "states published in the rounds with it on",
                static_cast<unsigned long long>(publications));
    std::printf("%-40s %10.1f\n", "publisher, processor us per state",
                publications ? publisher_cpu / publications * 1e6 : 0.0);
    std::printf("%-40s %10.5f %%\n", "publisher's share of elapsed time", publisher_share * 100);
    std::printf("%-40s %10.5f %10.5f\n", "spread of rounds, slowest / best",
                off.slowest_cpu / off.cpu, on.slowest_cpu / on.cpu);
    std::printf("%-40s %10.5f\n", "ratio on / off, processor time", cpu_ratio);
    std::printf("%-40s %10.5f\n", "ratio on / off, wall-clock time", wall_ratio);
    const bool published = publications >= static_cast<std::uint64_t>(rounds);
    // The pass times' ratio is shown for what it is worth; the verdict rests
    // on the bound, which noise cannot blur.
    const bool bounded = publisher_share <= goal - 1;
    std::printf(
        "verdict: the publisher's whole cost within 0.1 %% of the worker's time: %s; states "
        "published: %s; pass time ratio %s the goal\n",
        bounded ? "yes" : "NO", published ? "yes" : "NO", cpu_ratio <= goal ? "within" : "beyond");
    return bounded && published ? 0 : 2;
}
