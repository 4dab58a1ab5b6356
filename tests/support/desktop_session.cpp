#include "tests/support/desktop_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "tests/support/child_lifetime.h"
#include "tests/support/x_windows.h"

namespace zf_test {
namespace {

// A loaded machine is slow to start a compositor and its X server.
constexpr double start_seconds = 20;

using clock_type = std::chrono::steady_clock;

clock_type::time_point after(double seconds) {
    return clock_type::now() +
           std::chrono::duration_cast<clock_type::duration>(std::chrono::duration<double>(seconds));
}

void pause_briefly() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

struct child_setup {
    std::vector<std::string> argv;
    std::vector<std::pair<std::string, std::string>> environment;  // "" unsets
    std::string log_path;
};

// Starts a program in a process group of its own, so that whatever it starts
// in turn (Weston starts Xwayland and its shell) ends with the group.
pid_t spawn(const child_setup& setup) {
    const pid_t test_process = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    end_with_parent(test_process);
    setpgid(0, 0);
    for (const auto& [name, value] : setup.environment) {
        if (value.empty()) {
            unsetenv(name.c_str());
        } else {
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    const int null_fd = open("/dev/null", O_RDONLY);
    const int log_fd = open(setup.log_path.empty() ? "/dev/null" : setup.log_path.c_str(),
                            O_WRONLY | O_CREAT | O_APPEND, 0600);
    dup2(null_fd, STDIN_FILENO);
    dup2(log_fd, STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    std::vector<char*> args;
    for (const std::string& arg : setup.argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

// A window manager announces itself with a check window that names itself;
// None when none has.
::Window announced_window_manager(Display* d) {
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    const auto read_window = [&](::Window of, ::Window& out) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, of, check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &remaining, &data) != Success ||
            !data) {
            return false;
        }
        const bool ok = format == 32 && count == 1;
        if (ok) out = static_cast<::Window>(*reinterpret_cast<const long*>(data));
        XFree(data);
        return ok;
    };
    ::Window announced = None;
    ::Window itself = None;
    const bool names_itself = read_window(DefaultRootWindow(d), announced) &&
                              read_window(announced, itself) && itself == announced;
    return names_itself ? announced : None;
}

// How a kind's window manager is started; empty for a desktop without one
// on Xvfb.
std::vector<std::string> window_manager_command(desktop_kind kind) {
    switch (kind) {
        case desktop_kind::openbox:
            return {"openbox", "--sm-disable"};
        case desktop_kind::metacity:
            return {"metacity", "--sm-disable"};
        case desktop_kind::icewm:
            return {"icewm"};
        case desktop_kind::fvwm:
            return {"fvwm"};
        case desktop_kind::pekwm:
            return {"pekwm"};
        case desktop_kind::bare_xvfb:
        case desktop_kind::xwayland_weston:
            break;
    }
    return {};
}

std::string read_text(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool process_alive(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == 0; }

// Ends a started program as its user would, then whatever it left behind in
// its group, and reaps them all.
void end_process_group(pid_t group) {
    kill(-group, SIGTERM);
    const auto deadline = after(3);
    while (process_alive(group) && clock_type::now() < deadline) pause_briefly();
    kill(-group, SIGKILL);
    while (waitpid(-group, nullptr, 0) > 0) {
    }
}

// Whether a client holds the root window's substructure, as a window manager
// does from its start to its end. The server's union of every client's event
// masks on the root says so; looking takes nothing from a manager that starts.
bool root_substructure_held(Display* d) {
    XWindowAttributes root{};
    return !XGetWindowAttributes(d, DefaultRootWindow(d), &root) ||
           (root.all_event_masks & SubstructureRedirectMask) != 0;
}

// The rectangle from the root's corner to the farthest monitor's edges.
monitor_area bounds_of(const monitor_layout& monitors) {
    monitor_area reach{0, 0, 0, 0, false};
    for (const monitor_area& m : monitors) {
        reach.width = std::max(reach.width, m.x + m.width);
        reach.height = std::max(reach.height, m.y + m.height);
    }
    return reach;
}

// Runs a program to its end; its output goes to the log.
bool run_to_end(const child_setup& setup) {
    const pid_t pid = spawn(setup);
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// xrandr's geometry: pixels, then a size in millimetres, here at 96 dpi.
std::string monitor_geometry(const monitor_area& m) {
    const auto millimetres = [](int pixels) { return std::to_string(pixels * 254 / 960); };
    return std::to_string(m.width) + "/" + millimetres(m.width) + "x" + std::to_string(m.height) +
           "/" + millimetres(m.height) + "+" + std::to_string(m.x) + "+" + std::to_string(m.y);
}

}  // namespace

const char* desktop_name(desktop_kind kind) {
    switch (kind) {
        case desktop_kind::bare_xvfb:
            return "BareXvfb";
        case desktop_kind::openbox:
            return "Openbox";
        case desktop_kind::metacity:
            return "Metacity";
        case desktop_kind::icewm:
            return "IceWm";
        case desktop_kind::fvwm:
            return "Fvwm";
        case desktop_kind::pekwm:
            return "Pekwm";
        case desktop_kind::xwayland_weston:
            return "XwaylandWeston";
    }
    return "Unknown";
}

desktop_session::desktop_session(desktop_kind kind, const monitor_layout& monitors)
    : monitors_(monitors) {
    // Weston leaves Xwayland and its shell to whoever adopts them: this
    // process, so that stop() can reap them.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    char dir_template[] = "/tmp/zf_desktop_XXXXXX";  // mkdtemp makes it 0700
    if (!mkdtemp(dir_template)) {
        failure_ = std::string("mkdtemp: ") + std::strerror(errno);
        return;
    }
    runtime_dir_ = dir_template;
    if (kind != desktop_kind::xwayland_weston) {
        start_x_server_with(kind);
    } else if (monitors_.empty()) {
        start_weston();
    } else {
        failure_ = "Weston's XWayland takes no monitors of a test's choosing";
    }
    if (display_.empty()) stop();
}

desktop_session::~desktop_session() { stop(); }

void desktop_session::start_x_server_with(desktop_kind kind) {
    if (monitors_.empty()) {
        x_server_ = std::make_unique<private_x_server>("1024x768x24");
    } else {
        const monitor_area reach = bounds_of(monitors_);
        x_server_ = std::make_unique<private_x_server>(
            std::to_string(reach.width) + "x" + std::to_string(reach.height),
            x_server_program::xorg_dummy);
    }
    if (x_server_->name().empty()) {
        failure_ = x_server_->failure();
        return;
    }
    // The desk's monitors are in place before its window manager looks for them.
    if (!monitors_.empty() && !set_up_monitors()) return;
    display_ = x_server_->name();
    if (kind != desktop_kind::bare_xvfb && !replace_window_manager(kind)) display_.clear();
}

bool desktop_session::replace_window_manager(desktop_kind kind) {
    const std::vector<std::string> argv = window_manager_command(kind);
    if (argv.empty() || display_.empty()) {
        failure_ = std::string("no window manager of ") + desktop_name(kind) + " to start";
        return false;
    }
    // The new manager must announce itself anew, not be mistaken for the old.
    ::Window previous = None;
    if (Display* d = XOpenDisplay(display_.c_str())) {
        query_foreign_windows(d, [&] { return (previous = announced_window_manager(d)) != None; });
        XCloseDisplay(d);
    }
    // WORKAROUND(pekwm 0.1.18, Openbox 3.6): told to give up the screen, by
    // Openbox's --replace or by a signal, pekwm destroys its WM_S0 window some
    // milliseconds before its connection lets go of the root's substructure;
    // Openbox takes the root the moment that window goes, and on a slow
    // machine found it still held ("A window manager is already running on
    // screen 0") and quit. So the old manager is ended here and the new one
    // starts on a screen that nobody holds, as its user would do it by hand.
    if (window_manager_ > 0 && !end_window_manager()) return false;
    const std::string log = runtime_dir_ + "/" + argv[0] + ".log";
    const pid_t manager = spawn({argv, {{"DISPLAY", display_}}, log});
    if (manager > 0) {
        process_groups_.push_back(manager);
        window_manager_ = manager;
    }
    if (!wait_for_window_manager(start_seconds, previous)) {
        failure_ = argv[0] + " did not start: " + read_text(log);
        return false;
    }
    if (kind == desktop_kind::fvwm && !wait_for_banner_to_go(start_seconds)) {
        failure_ = "FVWM's banner stayed";
        return false;
    }
    return true;
}

bool desktop_session::end_window_manager() {
    end_process_group(window_manager_);
    process_groups_.erase(
        std::remove(process_groups_.begin(), process_groups_.end(), window_manager_),
        process_groups_.end());
    window_manager_ = 0;
    // The server drops a client's hold on the root when it reads the closed
    // connection, which may come after the process has been reaped.
    const auto deadline = after(start_seconds);
    bool held = true;
    if (Display* d = XOpenDisplay(display_.c_str())) {
        while ((held = root_substructure_held(d)) && clock_type::now() < deadline) pause_briefly();
        XCloseDisplay(d);
    }
    if (held) failure_ = "the ended window manager's hold on the root window stayed";
    return !held;
}

// The screen made as large as the monitors reach, the dummy driver's one
// output showing the primary monitor in a mode of its size, then each
// monitor named with xrandr as a person names them: the primary on that
// output, the others on none. So RandR's primary output, its CRTC and its
// primary monitor agree, as on a real desk, whichever a window manager reads.
bool desktop_session::set_up_monitors() {
    const monitor_area reach = bounds_of(monitors_);
    const auto primary = std::find_if(monitors_.begin(), monitors_.end(),
                                      [](const monitor_area& m) { return m.primary; });
    if (primary == monitors_.end()) {
        failure_ = "a desk of monitors needs a primary one";
        return false;
    }
    const std::string mode =
        "zf" + std::to_string(primary->width) + "x" + std::to_string(primary->height);
    std::vector<std::vector<std::string>> commands;
    if (modes_made_.insert(mode).second) {
        commands.push_back({"xrandr", "--newmode", mode, "60", std::to_string(primary->width),
                            std::to_string(primary->width + 8), std::to_string(primary->width + 40),
                            std::to_string(primary->width + 80), std::to_string(primary->height),
                            std::to_string(primary->height + 3),
                            std::to_string(primary->height + 13),
                            std::to_string(primary->height + 26)});
        commands.push_back({"xrandr", "--addmode", "DUMMY0", mode});
    }
    commands.push_back({"xrandr", "--fb",
                        std::to_string(reach.width) + "x" + std::to_string(reach.height),
                        "--output", "DUMMY0", "--mode", mode, "--pos",
                        std::to_string(primary->x) + "x" + std::to_string(primary->y)});
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        const monitor_area& m = monitors_[i];
        const bool on_output = &m == &*primary;
        commands.push_back({"xrandr", "--setmonitor",
                            (on_output ? "*monitor" : "monitor") + std::to_string(i),
                            monitor_geometry(m), on_output ? "DUMMY0" : "none"});
    }
    return run_xrandr(commands);
}

bool desktop_session::change_monitors(const monitor_layout& monitors) {
    if (monitors_.empty() || display_.empty()) {
        failure_ = "only a desk of monitors can change them";
        return false;
    }
    std::vector<std::vector<std::string>> removals;
    for (std::size_t i = 0; i < monitors_.size(); ++i) {
        removals.push_back({"xrandr", "--delmonitor", "monitor" + std::to_string(i)});
    }
    if (!run_xrandr(removals)) return false;
    monitors_ = monitors;
    return set_up_monitors();
}

bool desktop_session::run_xrandr(const std::vector<std::vector<std::string>>& commands) {
    const std::string log = runtime_dir_ + "/xrandr.log";
    for (const auto& command : commands) {
        if (!run_to_end({command, {{"DISPLAY", x_server_->name()}}, log})) {
            failure_ = "xrandr could not make the monitors: " + read_text(log);
            return false;
        }
    }
    return true;
}

void desktop_session::start_weston() {
    const std::string log = runtime_dir_ + "/weston.log";
    // Weston creates its Wayland socket and Xwayland's in the runtime
    // directory, which must be private; the X server takes the first free
    // display number and says which. No idle time-out: a lock screen would
    // take the input.
    const pid_t weston =
        spawn({{"weston", "--backend=headless-backend.so", "--xwayland", "--width=1024",
                "--height=768", "--idle-time=0", "--log=" + log},
               {{"XDG_RUNTIME_DIR", runtime_dir_}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}},
               runtime_dir_ + "/weston.out"});
    if (weston <= 0) {
        failure_ = "cannot start weston";
        return;
    }
    process_groups_.push_back(weston);
    const std::regex listening("xserver listening on display (:[0-9]+)");
    const auto deadline = after(start_seconds);
    std::smatch found;
    std::string text;
    while (!std::regex_search(text = read_text(log), found, listening)) {
        if (clock_type::now() > deadline || !process_alive(weston)) {
            failure_ =
                "weston started no X server: " + text + read_text(runtime_dir_ + "/weston.out");
            return;
        }
        pause_briefly();
    }
    display_ = found[1];
    // Xwayland starts at the first client; Weston's window manager then announces itself.
    if (!wait_for_window_manager(start_seconds)) {
        failure_ = "Xwayland under weston did not start: " + read_text(log);
        display_.clear();
    }
}

// Openbox 3.6 announces itself before it manages windows, and a map request
// made in between is lost: the window stays unmapped. A window that the
// manager maps, asked again until it does, shows it is at work.
bool manages_windows(Display* d, clock_type::time_point deadline) {
    const ::Window probe = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
    bool mapped = false;
    while (!mapped && clock_type::now() < deadline) {
        XMapWindow(d, probe);
        XSync(d, False);
        pause_briefly();
        XWindowAttributes attributes{};
        mapped = XGetWindowAttributes(d, probe, &attributes) && attributes.map_state == IsViewable;
    }
    XDestroyWindow(d, probe);
    XSync(d, False);
    return mapped;
}

// Whether a viewable window of this class (its WM_CLASS name) shows, at the
// top level or inside a manager's frame.
bool shows_window_of_class(Display* d, ::Window parent_window, const char* name, int depth) {
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned count = 0;
    if (depth == 0 || !XQueryTree(d, parent_window, &root, &parent, &children, &count))
        return false;
    bool shown = false;
    for (unsigned i = 0; i < count && !shown; ++i) {
        XClassHint hint{};
        XWindowAttributes attributes{};
        if (XGetClassHint(d, children[i], &hint)) {
            shown = hint.res_name && std::strcmp(hint.res_name, name) == 0 &&
                    XGetWindowAttributes(d, children[i], &attributes) &&
                    attributes.map_state == IsViewable;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        shown = shown || shows_window_of_class(d, children[i], name, depth - 1);
    }
    if (children) XFree(children);
    return shown;
}

// FVWM's default configuration greets with a banner in the middle of the
// screen for a few seconds, over whatever a test would click; a user waits
// for it to go, and so does the desktop.
bool desktop_session::wait_for_banner_to_go(double seconds) {
    const auto deadline = after(seconds);
    bool gone = false;
    if (Display* d = XOpenDisplay(display_.c_str())) {
        // A window that vanishes during a look reads as no banner: only two
        // looks in a row without it count as gone.
        const auto shown = [&] {
            return query_foreign_windows(
                d, [&] { return shows_window_of_class(d, DefaultRootWindow(d), "FvwmBanner", 3); });
        };
        // It comes a moment after the manager announces itself.
        const auto comes_by = after(3);
        while (!shown() && clock_type::now() < comes_by) pause_briefly();
        int looks_without = 0;
        while (looks_without < 2 && clock_type::now() < deadline) {
            looks_without = shown() ? 0 : looks_without + 1;
            if (looks_without < 2) pause_briefly();
        }
        gone = looks_without >= 2;
        XCloseDisplay(d);
    }
    return gone;
}

bool desktop_session::wait_for_window_manager(double seconds, unsigned long previous) {
    const auto deadline = after(seconds);
    bool ready = false;
    while (!ready && clock_type::now() < deadline) {
        if (Display* d = XOpenDisplay(display_.c_str())) {
            // The manager's check window may come and go meanwhile.
            ready = query_foreign_windows(d, [&] {
                const ::Window announced = announced_window_manager(d);
                return announced != None && announced != previous && manages_windows(d, deadline);
            });
            XCloseDisplay(d);
        }
        if (!ready) pause_briefly();
    }
    return ready;
}

void desktop_session::stop() {
    // Window managers first, then the servers they draw on.
    for (auto group = process_groups_.rbegin(); group != process_groups_.rend(); ++group) {
        end_process_group(*group);
    }
    process_groups_.clear();
    window_manager_ = 0;
    x_server_.reset();
    if (!runtime_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime_dir_, ignored);
        runtime_dir_.clear();
    }
}

}  // namespace zf_test
