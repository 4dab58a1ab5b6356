/*
 * Publishes desktop scale settings on one X display by three routes: the resource database, a
 * settings daemon, or a selection owner held in this process. The daemon routes write or set their
 * configuration under `home_`, start the program, then poll the display until the settings can be
 * read there. `xrdb` is instead run to its end, since what it loads stays on the server without
 * it. Failures leave their reason in `failure_`, while a started daemon or owned window is kept in
 * a member so that its settings outlast the call.
 */
#include "tests/support/desk_publications.h"

#include <signal.h>

#include <chrono>
#include <thread>

// Xlib last: its macros break GoogleTest's headers, which test_support.h
// brings in through none of ours but a test's may.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zf_test {

// The window and its selection last only as long as the connection, so destroying this struct
// withdraws the settings.
struct desk_publications::own_owner {
    Display* display = nullptr;
    ::Window window = None;
    ~own_owner() {
        if (display) XCloseDisplay(display);
    }
};

namespace {

// Opens a connection of its own for each look. An owner alone is not enough: its window must also
// carry the settings property.
bool xsettings_owned(const std::string& display_name) {
    Display* d = XOpenDisplay(display_name.c_str());
    if (!d) return false;
    const Atom selection = XInternAtom(d, "_XSETTINGS_S0", False);
    const Atom settings = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
    const ::Window owner = XGetSelectionOwner(d, selection);
    bool published = false;
    if (owner != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        // A missing property still returns Success, with type None, hence the second test. One
        // 32-bit unit is read, as only existence matters.
        published = XGetWindowProperty(d, owner, settings, 0, 1, False, AnyPropertyType, &type,
                                       &format, &items, &left, &data) == Success &&
                    type != None;
        if (data) XFree(data);
    }
    XCloseDisplay(d);
    return published;
}

}  // namespace

desk_publications::desk_publications(const std::string& display) : display_(display) {}

// The daemons and whatever their session bus started, all in the group that
// the first of them leads.
desk_publications::~desk_publications() {
    // The negative pid addresses the whole process group.
    if (daemon_ && !daemon_->ended()) kill(-daemon_->pid(), SIGTERM);
}

bool desk_publications::load_resources(const std::string& resources) {
    const std::string file = home_.file("resources");
    write_file(file, resources);
    running_process xrdb({"/usr/bin/xrdb", "-nocpp", "-load", file}, home_.path(),
                         with_display(display_));
    if (!xrdb.wait(10) || xrdb.exit_status() != 0) {
        failure_ = "xrdb -load failed: " + xrdb.output();
        return false;
    }
    return true;
}

bool desk_publications::wait_for_xsettings_owner(running_process& daemon, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        if (xsettings_owned(display_)) return true;
        // Checked after the display, so a daemon that has died ends the wait at once instead of
        // using up the deadline.
        if (daemon.ended()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    failure_ = "no XSETTINGS on " + display_ + ": " + daemon.output();
    return false;
}

bool desk_publications::serve_xsettings(const std::string& configuration) {
    const std::string file = home_.file("xsettingsd.conf");
    write_file(file, configuration);
    daemon_ = std::make_unique<running_process>(
        std::vector<std::string>{"/usr/bin/xsettingsd", "--config", file}, home_.path(),
        with_display(display_));
    return wait_for_xsettings_owner(*daemon_, 10);
}

bool desk_publications::serve_xfce_window_scaling(int factor) {
    // xfconfd keeps the setting in the session's home and answers on the
    // session's bus; xfsettingsd reads it there and serves it as XSETTINGS.
    environment_changes environment = with_display(display_);
    environment["HOME"] = home_.path();
    environment["XDG_CONFIG_HOME"] = home_.file("config");
    // With factor 2 the script sets the property to 2, then `exec` puts xfsettingsd in the shell's
    // place. If the query fails, `&&` ends the shell.
    const std::string script =
        "xfconf-query -c xsettings -p /Gdk/WindowScalingFactor -n -t int -s " +
        std::to_string(factor) + " && exec xfsettingsd --no-daemon --replace";
    daemon_ = std::make_unique<running_process>(
        std::vector<std::string>{"/usr/bin/dbus-run-session", "--", "/bin/sh", "-c", script},
        home_.path(), environment);
    return wait_for_xsettings_owner(*daemon_, 20);
}

bool desk_publications::own_xsettings(const std::string& blob) {
    // Replacing an earlier owner closes its connection before the new one opens.
    owner_ = std::make_unique<own_owner>();
    Display* d = owner_->display = XOpenDisplay(display_.c_str());
    if (!d) {
        failure_ = "cannot open " + display_;
        return false;
    }
    owner_->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom settings = XInternAtom(d, "_XSETTINGS_SETTINGS", False);
    // Written before the selection is taken, so a client that finds the owner also finds its
    // bytes. Format 8 makes the length a byte count.
    XChangeProperty(d, owner_->window, settings, settings, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(blob.data()),
                    static_cast<int>(blob.size()));
    XSetSelectionOwner(d, XInternAtom(d, "_XSETTINGS_S0", False), owner_->window, CurrentTime);
    // Without this the requests could still sit in Xlib's buffer when the caller starts its
    // program.
    XSync(d, False);
    return true;
}

}  // namespace zf_test
