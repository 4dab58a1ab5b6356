/*
 * Runs programs as child processes for the tests and examines what they leave behind. A
 * running_process forks, feeds the child through a pipe and sends its output to a temporary file,
 * which can be read again at any time, even while the child runs. The run functions build on it:
 * start, write input, close it, wait, stop on time-out, then collect status and output. Other
 * helpers pick facts out of the captured text or read process states from /proc. Waiting is done
 * by polling against a steady clock.
 */
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace zf_test {

namespace {

constexpr auto poll_pause = std::chrono::milliseconds(10);

// Makes the file or directory and returns its path; the caller has to remove it. An empty TMPDIR
// counts as unset. mkdtemp and mkstemp overwrite the six X's in place, hence the writable,
// null-terminated copy.
std::string make_temp(const char* prefix, bool directory) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (directory) {
        if (!mkdtemp(name.data())) throw std::runtime_error("mkdtemp failed");
    } else {
        int fd = mkstemp(name.data());
        if (fd < 0) throw std::runtime_error("mkstemp failed");
        close(fd);
    }
    return name.data();
}

// Called in the child between fork and exec, so the test process keeps its own environment.
void apply_environment(const environment_changes& environment) {
    for (const auto& [name, value] : environment) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

// Runs in the child after fork: sets it up and execs, or exits with 127.
[[noreturn]] void exec_child(const std::vector<std::string>& argv, const std::string& cwd,
                             const environment_changes& environment, int input_fd,
                             const std::string& output_path) {
    // The child leads a process group whose number is its pid, which lets stop() kill the whole
    // group through -pid_ without hitting the tests.
    setpgid(0, 0);
    // No O_CREAT is needed, as the constructor made the file before the fork.
    int output_fd = open(output_path.c_str(), O_WRONLY | O_TRUNC);
    // The copies that dup2 makes stay open across exec, while both original pipe ends close there.
    // The child therefore holds no write end of its own pipe and sees end of input once the parent
    // closes its end.
    dup2(input_fd, STDIN_FILENO);
    dup2(output_fd, STDOUT_FILENO);
    // Sharing one descriptor's file offset with standard output keeps the two streams from
    // overwriting each other.
    dup2(output_fd, STDERR_FILENO);
    // _exit rather than exit, so that the child neither runs the test process's exit handlers nor
    // flushes its copied stdio buffers.
    if (chdir(cwd.c_str()) != 0) _exit(127);
    apply_environment(environment);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path; a relative one is resolved against
    // the new working directory.
    execv(args[0], args.data());
    _exit(127);
}

}  // namespace

std::string program_path() {
    const char* chosen = std::getenv("ZF_PROGRAM");
    return chosen && *chosen ? chosen : ZF_PROGRAM_PATH;
}
std::string client_sim_path() { return ZF_CLIENT_SIM_PATH; }

environment_changes without_display() { return {{"DISPLAY", std::nullopt}}; }

namespace {

// An empty variable counts as unset.
std::optional<std::string> display_named_by(const char* variable) {
    const char* display = std::getenv(variable);
    if (!display || !*display) return std::nullopt;
    return std::string(display);
}

}  // namespace

std::optional<std::string> test_display() { return display_named_by("ZF_TEST_DISPLAY"); }

std::optional<std::string> second_test_display() { return display_named_by("ZF_TEST_DISPLAY2"); }

environment_changes with_display(const std::string& display) { return {{"DISPLAY", display}}; }

temp_dir::temp_dir() : path_(make_temp("zf_test_", true)) {}

temp_dir::~temp_dir() {
    if (std::getenv("ZF_KEEP_TEST_DIRS")) return;
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool file_exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

void write_file(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << content;
}

// The output file and the pipe have to exist before the fork, since the child inherits the one and
// opens the other by name. A failed exec is not reported here: it shows up later as exit status
// 127.
running_process::running_process(const std::vector<std::string>& argv, const std::string& cwd,
                                 const environment_changes& environment)
    : output_path_(make_temp("zf_test_output_", false)) {
    int input_pipe[2];
    if (pipe2(input_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) exec_child(argv, cwd, environment, input_pipe[0], output_path_);
    // With the parent's copy of the read end closed, writing to a child that has gone fails
    // instead of filling the pipe.
    close(input_pipe[0]);
    input_fd_ = input_pipe[1];
    // Without this, such a write would kill the test process; now write() returns an error and
    // write_input gives up. The setting holds for the whole process.
    signal(SIGPIPE, SIG_IGN);
}

// The output file goes last because stop() still looks in it for the task's pid.
running_process::~running_process() {
    if (!ended_) stop();
    close_input();
    unlink(output_path_.c_str());
}

// Repeats after partial writes and interrupted calls. It does nothing once the input is closed,
// and drops the rest of the text on any other error.
void running_process::write_input(const std::string& text) {
    for (std::size_t done = 0; input_fd_ >= 0 && done < text.size();) {
        ssize_t written = write(input_fd_, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        done += static_cast<std::size_t>(written);
    }
}

void running_process::close_input() {
    if (input_fd_ >= 0) close(input_fd_);
    input_fd_ = -1;
}

// Checks the child before the clock, so wait(0) still polls once. The successful waitpid reaps the
// child, and ended_ prevents a second waitpid on a pid that is no longer ours.
bool running_process::wait(double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!ended_) {
        if (waitpid(pid_, &wait_status_, WNOHANG) == pid_) {
            ended_ = true;
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(poll_pause);
    }
    return ended_;
}

// Rereads the whole output each time, so text that arrives in pieces is still found. The child's
// end does not cut the wait short.
bool running_process::wait_for_output(const std::string& text, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (output().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(poll_pause);
    }
    return true;
}

// SIGTERM goes to the child alone, giving it up to 8 seconds to shut down in order; only then is
// its whole group killed. A task named in the output gets its own SIGKILL, which reaches it even
// if it is outside that group.
void running_process::stop() {
    if (!ended_) {
        kill(pid_, SIGTERM);
        if (!wait(8.0)) {
            kill(-pid_, SIGKILL);
            wait(5.0);
        }
    }
    pid_t task = task_pid_in(output());
    if (task > 0) kill(task, SIGKILL);
}

// Meaningful only after the process has been reaped. A child ended by SIGTERM (15) gives 143.
int running_process::exit_status() const {
    if (WIFSIGNALED(wait_status_)) return 128 + WTERMSIG(wait_status_);
    return WEXITSTATUS(wait_status_);
}

std::string running_process::output() const { return read_file(output_path_); }

namespace {

// The status is read after wait or stop, which fill it in; the output is read last, so it includes
// what was written during the stop.
run_result finish_run(running_process& process, double timeout_seconds) {
    run_result result;
    result.ended = process.wait(timeout_seconds);
    if (!result.ended) process.stop();
    result.exit_status = process.exit_status();
    result.output = process.output();
    return result;
}

}  // namespace

run_result run_client_sim(const std::string& slot, const std::vector<std::string>& options,
                          const std::string& commands, double timeout_seconds,
                          const environment_changes& environment) {
    std::vector<std::string> argv{client_sim_path(), "--slot", slot, "--program", program_path()};
    argv.insert(argv.end(), options.begin(), options.end());
    // The slot's parent becomes the working directory: "/tmp/a/slot" gives "/tmp/a/". A name
    // without a slash gives "", because npos + 1 wraps to 0, and "." is used instead.
    std::string parent = slot.substr(0, slot.find_last_of('/') + 1);
    running_process process(argv, parent.empty() ? "." : parent, environment);
    process.write_input(commands);
    // Closing the pipe tells client_sim that no more commands will come.
    process.close_input();
    return finish_run(process, timeout_seconds);
}

run_result run_standalone(const std::string& slot, double timeout_seconds,
                          const environment_changes& environment) {
    running_process process({program_path()}, slot, environment);
    process.close_input();
    return finish_run(process, timeout_seconds);
}

// Takes the first such line if there are several.
pid_t task_pid_in(const std::string& client_sim_output) {
    std::smatch match;
    static const std::regex started(R"(client_sim: started .* as pid (\d+))");
    if (!std::regex_search(client_sim_output, match, started)) return -1;
    return static_cast<pid_t>(std::stol(match[1]));
}

// Splits the text first so that the pattern's ^ means the start of each line. "status at 2.0 s:
// fraction_done 0.25" adds 0.25; other lines are passed over.
std::vector<double> reported_fractions(const std::string& client_sim_output) {
    std::vector<double> fractions;
    static const std::regex status(R"(^status at [0-9.]+ s: fraction_done ([0-9.]+))");
    std::istringstream lines(client_sim_output);
    std::smatch match;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_search(line, match, status)) fractions.push_back(std::stod(match[1]));
    }
    return fractions;
}

std::vector<std::string> lines_containing(const std::string& text, const std::string& needle) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(needle) != std::string::npos) found.push_back(line);
    }
    return found;
}

namespace {

// A /proc/PID/stat line's state letter and parent, after the name in
// parentheses, which may itself hold blanks and parentheses.
bool read_stat(pid_t pid, char& state, pid_t& parent) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    // Searching from the back finds the parenthesis that closes the name: "12 (a) b) S 1" leaves "
    // S 1", so state S and parent 1.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos) return false;
    std::istringstream rest(stat.substr(name_end + 1));
    return static_cast<bool>(rest >> state >> parent);
}

}  // namespace

// For a pid that is gone, read_file gives "" and read_stat fails, so the answer is false. A zombie
// still has its stat file, hence the check of the state letter.
bool process_running(pid_t pid) {
    char state = 0;
    pid_t parent = 0;
    return read_stat(pid, state, parent) && state != 'Z' && state != 'X';
}

bool process_ends_within(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (process_running(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::vector<pid_t> child_processes(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ignored)) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit entries of /proc are processes; the check also keeps stol from
        // throwing on the others.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        char state = 0;
        pid_t its_parent = 0;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        // A process that ends during the scan fails read_stat and is left out.
        if (read_stat(pid, state, its_parent) && its_parent == parent) children.push_back(pid);
    }
    return children;
}

}  // namespace zf_test
