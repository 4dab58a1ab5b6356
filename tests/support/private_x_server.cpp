#include "tests/support/private_x_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/child_lifetime.h"

namespace zf_test {

namespace {

constexpr double report_seconds = 20;

// Reads the display number line that Xvfb writes once it accepts clients, or
// -1. Xvfb writes the number and its newline in two writes: a reader that
// takes the first read as the whole line cuts the number short and closes the
// pipe, and the server then dies on its second write ("Cannot write display
// number to fd N"), as it did whenever a loaded machine split the two.
int read_display_number(int fd) {
    std::string text;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(report_seconds);
    while (text.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return -1;
        pollfd waiting{fd, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[32];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return -1;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return std::atoi(text.c_str());
}

// Runs in the child after fork. The report descriptor is passed by its own
// number with close-on-exec cleared: a dup2 onto a fixed number is a no-op
// that keeps close-on-exec when the pipe already has that number.
[[noreturn]] void exec_server(pid_t test_process, int report_fd,
                              const std::vector<std::string>& argv) {
    end_with_parent(test_process);
    setpgid(0, 0);  // signals for the test's process group are not for it
    fcntl(report_fd, F_SETFD, 0);
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(null_fd, STDIN_FILENO);
    dup2(null_fd, STDOUT_FILENO);
    dup2(null_fd, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// The configuration that tests/support/xorg_dummy.conf gives, for a virtual
// screen of "WIDTHxHEIGHT".
std::string xorg_dummy_config(const std::string& virtual_size) {
    std::ifstream in(ZF_XORG_DUMMY_CONFIG);
    std::string config((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto replace = [&config](const std::string& name, const std::string& value) {
        for (auto at = config.find(name); at != std::string::npos; at = config.find(name, at)) {
            config.replace(at, name.size(), value);
        }
    };
    const auto x = virtual_size.find('x');
    replace("@VIRTUAL_WIDTH@", virtual_size.substr(0, x));
    replace("@VIRTUAL_HEIGHT@", virtual_size.substr(x + 1));
    return config;
}

}  // namespace

private_x_server::private_x_server(const std::string& screen_size, x_server_program program)
    : program_(program) {
    if (program_ == x_server_program::xorg_dummy && geteuid() != 0) {
        failure_ = "Xorg with the dummy driver runs only as root";
        return;
    }
    // A busy machine may keep a server from reporting in time: try again.
    for (int attempt = 0; attempt < 3 && name_.empty(); ++attempt) start(screen_size);
}

private_x_server::~private_x_server() {
    kill_now();
    if (!config_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(config_dir_, ignored);
    }
}

std::vector<std::string> private_x_server::xvfb_arguments(const std::string& screen_size) const {
    // -noreset: a server that resets when its last client leaves refuses
    // connections meanwhile.
    return {"Xvfb",      "-noreset", "-screen",    "0",  screen_size,
            "-nolisten", "tcp",      "+extension", "GLX"};
}

std::vector<std::string> private_x_server::xorg_arguments(const std::string& screen_size) {
    if (config_dir_.empty()) {
        char dir_template[] = "/tmp/zf_xorg_XXXXXX";
        if (mkdtemp(dir_template)) config_dir_ = dir_template;
        std::ofstream(config_dir_ + "/xorg.conf") << xorg_dummy_config(screen_size);
    }
    return {"Xorg",        "-noreset",
            "-nolisten",   "tcp",
            "-config",     config_dir_ + "/xorg.conf",
            "-logfile",    config_dir_ + "/Xorg.log",
            "-novtswitch", "-sharevts"};
}

void private_x_server::start(const std::string& screen_size) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        failure_ = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<std::string> argv = program_ == x_server_program::xorg_dummy
                                        ? xorg_arguments(screen_size)
                                        : xvfb_arguments(screen_size);
    argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(report[1])});
    const pid_t test_process = getpid();
    pid_ = fork();
    if (pid_ == 0) exec_server(test_process, report[1], argv);
    close(report[1]);
    const int number = pid_ > 0 ? read_display_number(report[0]) : -1;
    close(report[0]);
    if (number >= 0) {
        name_ = ":" + std::to_string(number);
        failure_.clear();
        return;
    }
    int status = 0;
    if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        failure_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                       ? "cannot run " + argv[0]
                       : argv[0] + " ended before it reported a display";
    } else {
        failure_ =
            argv[0] + " reported no display within " + std::to_string(int(report_seconds)) + " s";
    }
    kill_now();
}

void private_x_server::kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

unopenable_display::unopenable_display() {
    // Xlib tries the abstract socket first; one that is bound but not
    // listening refuses, and an X server that wants the number cannot bind it.
    for (int number = 59000; number < 59100 && name_.empty(); ++number) {
        socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket_ < 0) return;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        const auto length =
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size());
        if (bind(socket_, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            access(path.c_str(), F_OK) != 0) {
            name_ = ":" + std::to_string(number);
        } else {
            close(socket_);
            socket_ = -1;
        }
    }
}

unopenable_display::~unopenable_display() {
    if (socket_ >= 0) close(socket_);
}

}  // namespace zf_test
