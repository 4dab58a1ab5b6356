// X servers of a test's own, which the test may kill, and a display name that
// no server can answer.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace zf_test {

// Xvfb, or where a test needs monitors that Xvfb cannot give (it ignores
// RandR's monitors, and its Xinerama puts every head at the origin), Xorg
// with the dummy video driver, which needs root.
enum class x_server_program { xvfb, xorg_dummy };

// An X server that chooses a free display number itself and reports it
// (-displayfd), so that tests started together never race for a number and
// none ever talks to another test's server.
class private_x_server {
  public:
    // screen_size: "WIDTHxHEIGHTxDEPTH" for Xvfb; the largest screen that
    // RandR may make, "WIDTHxHEIGHT", for Xorg.
    explicit private_x_server(const std::string& screen_size = "640x480x24",
                              x_server_program program = x_server_program::xvfb);
    ~private_x_server();
    private_x_server(const private_x_server&) = delete;
    private_x_server& operator=(const private_x_server&) = delete;

    // ":N", or "" when no server could be started; failure() then says why.
    const std::string& name() const { return name_; }
    const std::string& failure() const { return failure_; }
    // Ends the server at once, as a crash would.
    void kill_now();

  private:
    void start(const std::string& screen_size);
    std::vector<std::string> xvfb_arguments(const std::string& screen_size) const;
    std::vector<std::string> xorg_arguments(const std::string& screen_size);

    x_server_program program_;
    std::string config_dir_;  // Xorg's configuration and log
    pid_t pid_ = -1;
    std::string name_;
    std::string failure_;
};

// A display number whose socket this object holds without listening, so that
// connecting to name() is refused and no X server can take the number while
// it lives. name() is "" when no number could be held.
class unopenable_display {
  public:
    unopenable_display();
    ~unopenable_display();
    unopenable_display(const unopenable_display&) = delete;
    unopenable_display& operator=(const unopenable_display&) = delete;

    const std::string& name() const { return name_; }

  private:
    int socket_ = -1;
    std::string name_;
};

}  // namespace zf_test
