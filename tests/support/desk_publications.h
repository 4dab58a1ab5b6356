// What a desk publishes to X programs about its scale, on a test's X server,
// by the desktops' own means: the root's resource database loaded with xrdb,
// XSETTINGS served by Debian's xsettingsd or by Xfce's own settings daemon
// (xfsettingsd, its setting made with xfconf-query on a session bus of its
// own), or, for settings no daemon would serve, an XSETTINGS owner of the
// test's own holding whatever bytes the test gives it.
#pragma once

#include <memory>
#include <string>

#include "tests/support/test_support.h"

namespace zf_test {

class desk_publications {
  public:
    explicit desk_publications(const std::string& display);
    ~desk_publications();
    desk_publications(const desk_publications&) = delete;
    desk_publications& operator=(const desk_publications&) = delete;

    // Each is true once the server holds what it publishes; else failure() says why.
    // xrdb -load: the whole resource database becomes `resources`.
    bool load_resources(const std::string& resources);
    // xsettingsd with this configuration ("Xft/DPI 98304" lines).
    bool serve_xsettings(const std::string& configuration);
    // Xfce's xfsettingsd, its /Gdk/WindowScalingFactor set through xfconf-query.
    bool serve_xfce_window_scaling(int factor);
    // The XSETTINGS selection owned by the test, its settings these bytes.
    bool own_xsettings(const std::string& blob);
    const std::string& failure() const { return failure_; }

  private:
    bool wait_for_xsettings_owner(running_process& daemon, double seconds);

    std::string display_;
    std::string failure_;
    temp_dir home_;
    std::unique_ptr<running_process> daemon_;
    // The test's own XSETTINGS owner: its connection and window.
    struct own_owner;
    std::unique_ptr<own_owner> owner_;
};

}  // namespace zf_test
