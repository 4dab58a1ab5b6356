// A volunteer's desktop of a test's own: an X server with a framing window
// manager, or XWayland under a headless Wayland compositor, on a display
// number that the server chooses itself. Every process that it starts is
// ended with it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/private_x_server.h"

namespace zf_test {

enum class desktop_kind {
    bare_xvfb,        // Xvfb alone: no window manager, no frames
    openbox,          // Openbox 3.6 on Xvfb (LXDE, LXQt)
    metacity,         // Metacity 3.46 on Xvfb (GNOME Flashback)
    icewm,            // IceWM 3.3 on Xvfb, with its taskbar, as icewm-session runs it
    fvwm,             // FVWM 2.7 on Xvfb, with Debian's default configuration
    pekwm,            // pekwm 0.1.18 on Xvfb: frames it never publishes
    xwayland_weston,  // Xwayland under Weston's headless back-end
};

// "BareXvfb", "Openbox", "Metacity", "IceWm", "Fvwm", "Pekwm", "XwaylandWeston":
// names for test cases.
const char* desktop_name(desktop_kind kind);

// One monitor of a desk, its rectangle in root coordinates.
struct monitor_area {
    int x, y, width, height;
    bool primary;
};
// Monitors on one X screen, as a volunteer's desk with several has them.
using monitor_layout = std::vector<monitor_area>;

class desktop_session {
  public:
    // With monitors, the X server is Xorg with the dummy driver (root only),
    // its screen as large as the monitors reach, the primary monitor on its
    // output, each of the others on none; without, Xvfb at 1024x768. Weston
    // takes no monitors.
    explicit desktop_session(desktop_kind kind, const monitor_layout& monitors = {});
    ~desktop_session();
    desktop_session(const desktop_session&) = delete;
    desktop_session& operator=(const desktop_session&) = delete;

    // ":N" once the display answers and its window manager (if any) runs;
    // "" when the desktop could not start, and failure() says why.
    const std::string& display() const { return display_; }
    const std::string& failure() const { return failure_; }

    // Replaces the window manager that the desktop started with one of another
    // kind: the old one ended and its hold on the screen gone before the new
    // one starts; true once the new one has announced itself and manages
    // windows, else failure() says why.
    bool replace_window_manager(desktop_kind kind);

    // Changes the desk's monitors while it runs, as docking a laptop or
    // choosing another main monitor does: the same screen, the monitors laid
    // out anew; true once the server has them, else failure() says why.
    bool change_monitors(const monitor_layout& monitors);

  private:
    void start_x_server_with(desktop_kind kind);
    bool set_up_monitors();
    bool run_xrandr(const std::vector<std::vector<std::string>>& commands);
    void start_weston();
    // Waits for a manager other than the one whose check window is `previous`
    // to announce itself and manage windows.
    bool wait_for_window_manager(double seconds, unsigned long previous = 0);
    bool wait_for_banner_to_go(double seconds);
    // Ends the running window manager and waits until nobody holds the root's
    // substructure, so that the next one can take it.
    bool end_window_manager();
    void stop();

    monitor_layout monitors_;
    std::set<std::string> modes_made_;  // the output's modes that xrandr has been given
    std::unique_ptr<private_x_server> x_server_;
    std::vector<pid_t> process_groups_;  // each started program leads its own group
    pid_t window_manager_ = 0;           // the group of the manager started on Xvfb or Xorg
    std::string runtime_dir_;
    std::string display_;
    std::string failure_;
};

}  // namespace zf_test
