// The frame tick's exchange with the core client, on channels that the test
// plays the core client's side of, with real windows on the test display.
#include "graphics_host/mode_messages.h"

#include <gtest/gtest.h>

#include <cstring>

#include "app_ipc.h"
#include "boinc_api.h"
#include "graphics_host/frame_tick.h"
#include "graphics_host/graphics_mode.h"
#include "tests/graphics_host/window_fixture.h"

namespace {

// Plays both ends of the two message channels around frame_timer_tick(). The fixture owns the
// shared memory and hangs it on app_client_shm, so a test puts a request in one channel, runs a
// tick and reads the reply that the tick left in the other. In both channels byte 0 says whether a
// message waits and the text starts at byte 1. Most tests call acknowledge_start() first, so that
// the replies they see later come from their own steps. User input is not sent through the X
// server but handed straight to graphics_window_proc().
class ModeMessages : public window_test {
  protected:
    void SetUp() override {
        window_test::SetUp();
        // A skip in the base SetUp() only returns from that function, so it has to be asked about
        // here before the channels are set up.
        if (IsSkipped()) return;
        memory = SHARED_MEM{};
        client.shm = &memory;
        app_client_shm = &client;
    }
    void TearDown() override {
        // The global points at a member of this fixture, so it is cleared before the fixture goes
        // away.
        app_client_shm = nullptr;
        window_test::TearDown();
    }

    void client_sends(const std::string& text) {
        char* buf = memory.graphics_request.buf;
        // A failed ASSERT leaves only this helper, without overwriting the request still waiting;
        // the test itself runs on.
        ASSERT_EQ(buf[0], 0) << "the previous request was not taken";
        // The text starts after the flag byte and stops short of the last byte, which stays zero
        // from SetUp(). For a shorter text strncpy fills the rest with zeros, so nothing of an
        // earlier request is left behind.
        std::strncpy(buf + 1, text.c_str(), MSG_CHANNEL_SIZE - 2);
        buf[0] = 1;
    }
    // The reply waiting in the channel, taken; "" when there is none.
    std::string client_takes() {
        char* buf = memory.graphics_reply.buf;
        if (!buf[0]) return "";
        std::string text(buf + 1);
        // Cleared only after the text is copied, since a zero here lets the next tick write a new
        // reply.
        buf[0] = 0;
        return text;
    }
    // A tick, and the reply that it left.
    std::string tick() {
        // Tests that need the reply channel to stay full call frame_timer_tick() directly, because
        // this helper empties it.
        frame_timer_tick();
        return client_takes();
    }
    // Starts from the first tick's report, which every test sees.
    void acknowledge_start() {
        ASSERT_EQ(tick(), "<mode_hide_graphics/>");
        // The second tick shows that the report is not repeated while the mode stays the same.
        ASSERT_EQ(tick(), "");
    }

    SHARED_MEM memory{};
    APP_CLIENT_SHM client;
};

TEST_F(ModeMessages, FirstTickReportsHiddenOnceAndNoWindowExists) {
    EXPECT_EQ(tick(), "<mode_hide_graphics/>");
    EXPECT_EQ(host_state.graphics_window, nullptr);
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(tick(), "");
}

struct request_case {
    // Becomes the end of the test's name as it stands, so it may hold only letters, digits and
    // underscores, and must be unique.
    const char* name;
    const char* text;
    graphics_mode mode_after;
    const char* reply;  // "" for none
};

class ModeRequest : public ModeMessages, public ::testing::WithParamInterface<request_case> {};

TEST_P(ModeRequest, RequestIsActedOnAndTheModeInForceReported) {
    const request_case& c = GetParam();
    acknowledge_start();
    client_sends(c.text);
    // The request is taken, acted on and answered within one tick.
    EXPECT_EQ(tick(), c.reply);
    EXPECT_EQ(host_state.current_graphics_mode, c.mode_after);
    EXPECT_EQ(host_state.graphics_window != nullptr, c.mode_after == mode_window ||
                                                         c.mode_after == mode_fullscreen ||
                                                         c.mode_after == mode_blankscreen);
    EXPECT_EQ(memory.graphics_request.buf[0], 0) << "the request was taken";
}

// A reply comes only when the mode changes, so asking for hidden while hidden gives "". An unknown
// tag leaves the mode alone, whereas a known mode on a station that cannot be opened ends in
// mode_unsupported and is reported.
INSTANTIATE_TEST_SUITE_P(
    Requests, ModeRequest,
    ::testing::Values(
        request_case{"Window", "<mode_window/>", mode_window, "<mode_window/>"},
        request_case{"BlankScreen", "<mode_blankscreen/>", mode_blankscreen, "<mode_blankscreen/>"},
        request_case{"BothTagsGiveFullScreen", "<mode_fullscreen/><mode_window/>", mode_fullscreen,
                     "<mode_fullscreen/>"},
        request_case{"HiddenAlreadyInForce", "<mode_hide_graphics/>", mode_hide_graphics, ""},
        request_case{"QuitRequestDoesNothing", "<mode_quit/>", mode_hide_graphics, ""},
        request_case{"UnknownTagDoesNothing", "<mode_sparkle/>", mode_hide_graphics, ""},
        request_case{"UnopenableStation",
                     "<mode_window/><window_station>:76543</window_station><desktop>0</desktop>",
                     mode_unsupported, "<mode_unsupported/>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModeMessages, RereadPrefsReachesTheSceneOnlyInWindowAndFullScreen) {
    acknowledge_start();
    const struct {
        graphics_mode mode;
        int rereads;
    } cases[] = {
        {mode_hide_graphics, 0}, {mode_window, 1}, {mode_fullscreen, 1}, {mode_blankscreen, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(graphics_mode_tags[c.mode]);
        set_graphics_mode(c.mode);
        // Uses up the report of the switch just made, so that the reply channel is empty again for
        // the request below.
        tick();
        scene_calls.prefs_rereads = 0;
        client_sends("<reread_prefs/>");
        tick();
        EXPECT_EQ(scene_calls.prefs_rereads, c.rereads);
        // reread_prefs is decoded as a graphics_mode value, but it must never become the mode in
        // force.
        EXPECT_EQ(host_state.current_graphics_mode, c.mode);
    }
}

// Two changes meet a full channel: window at the first tick, blank screen at the second. Neither
// can be posted, and once "<old/>" is taken the next tick reports the mode it finds then, so
// "<mode_window/>" is never sent.
TEST_F(ModeMessages, FullReplyChannelIsRetriedWithTheModeThenInForce) {
    acknowledge_start();
    memory.graphics_reply.buf[0] = 1;  // the core client has not taken a reply
    std::strcpy(memory.graphics_reply.buf + 1, "<old/>");
    client_sends("<mode_window/>");
    frame_timer_tick();
    // Passes its own check only if the tick above took the window request although its reply was
    // blocked.
    client_sends("<mode_blankscreen/>");
    frame_timer_tick();
    EXPECT_EQ(client_takes(), "<old/>");
    EXPECT_EQ(tick(), "<mode_blankscreen/>") << "only the last change is reported";
    EXPECT_EQ(tick(), "");
}

TEST_F(ModeMessages, KeyInFullScreenRepliesQuitThenHidden) {
    acknowledge_start();
    client_sends("<mode_fullscreen/>");
    ASSERT_EQ(tick(), "<mode_fullscreen/>");
    platform::window_event key = event_of(platform::window_event_type::key_down);
    key.key = 65;
    key.key_data = 0x001e0001;
    graphics_window_proc(host_state.graphics_window, key);
    // The window proc itself sets the mode and destroys the window; no tick is needed for that.
    EXPECT_EQ(host_state.current_graphics_mode, mode_quit);
    EXPECT_EQ(host_state.graphics_window, nullptr);
    EXPECT_EQ(tick(), "<mode_quit/>");
    // The tick that posts the quit reply also moves the mode on to hidden, which the following
    // tick reports.
    EXPECT_EQ(host_state.current_graphics_mode, mode_hide_graphics);
    EXPECT_EQ(tick(), "<mode_hide_graphics/>");
    EXPECT_TRUE(scene_calls.keys.empty());
}

// Unlike an ordinary mode change, the quit reply gets one try. With the channel full, the tick
// drops it and still goes on to hidden, so the client hears only of the hidden mode.
TEST_F(ModeMessages, RefusedQuitIsLostAndHiddenFollows) {
    acknowledge_start();
    client_sends("<mode_fullscreen/>");
    ASSERT_EQ(tick(), "<mode_fullscreen/>");
    memory.graphics_reply.buf[0] = 1;
    platform::window_event button = event_of(platform::window_event_type::button_down);
    button.button = platform::pointer_button::left;
    button.buttons.left = true;
    graphics_window_proc(host_state.graphics_window, button);
    frame_timer_tick();
    EXPECT_EQ(host_state.current_graphics_mode, mode_hide_graphics);
    memory.graphics_reply.buf[0] = 0;
    EXPECT_EQ(tick(), "<mode_hide_graphics/>");
}

TEST_F(ModeMessages, CloseUnderACoreClientIsReportedAsHidden) {
    acknowledge_start();
    client_sends("<mode_window/>");
    ASSERT_EQ(tick(), "<mode_window/>");
    // Closing goes straight to hidden, with no quit reply in between.
    graphics_window_proc(host_state.graphics_window, event_of(platform::window_event_type::close));
    EXPECT_EQ(host_state.graphics_window, nullptr);
    EXPECT_EQ(tick(), "<mode_hide_graphics/>");
}

TEST_F(ModeMessages, NamesAreKeptForLaterRequestsAndTakeEffectAtTheNextSwitch) {
    const std::string other = second_display();
    ZF_REQUIRE_REAL_PART(!other.empty(), "ZF_TEST_DISPLAY2 is not set");
    acknowledge_start();
    client_sends("<mode_window/><window_station>  " + other +
                 "\n</window_station><desktop> 1 </desktop>");
    ASSERT_EQ(tick(), "<mode_window/>");
    ASSERT_NE(host_state.graphics_window, nullptr);
    EXPECT_EQ(platform::x11_display_name(host_state.graphics_window), other);
    EXPECT_EQ(platform::x11_screen(host_state.graphics_window), 1);

    // A request for the mode in force stores new names without moving.
    client_sends("<mode_window/><window_station>" + display_name +
                 "</window_station><desktop>0</desktop>");
    // No reply, as the mode did not change; the window staying on the other display shows that the
    // names were only stored.
    EXPECT_EQ(tick(), "");
    EXPECT_EQ(platform::x11_display_name(host_state.graphics_window), other);

    // Names no station or desktop, so the switch uses the pair stored by the request before it.
    client_sends("<mode_fullscreen/>");
    ASSERT_EQ(tick(), "<mode_fullscreen/>");
    EXPECT_EQ(platform::x11_display_name(host_state.graphics_window), display_name);
    EXPECT_EQ(platform::x11_screen(host_state.graphics_window), 0);
}

}  // namespace
