// The real companion in slots that the tests fill by hand, each on an X server
// of its own: what it shows, how it treats a hostile slot, and every way it
// ends by itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "companion/harfbuzz_library.h"
#include "companion/line_fonts.h"
#include "companion/screensaver_embedding.h"
#include "companion/shown_text.h"
#include "companion/status_line.h"
#include "companion/text_band.h"
#include "tests/companion/companion_harness.h"
#include "tests/support/case_names.h"
#include "tests/support/private_x_server.h"
#include "tests/support/real_part.h"
#include "tests/support/test_fonts.h"

// Xlib last: its macros (None, Bool, Always) break the headers above, and
// this comment keeps clang-format, which sorts only within a group, from
// moving it up.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

using namespace zf_companion_test;

// The lines that the tests compare are drawn, here and in the companions they
// start, with the tests' own fonts.
testing::Environment* const fonts_in_force =
    testing::AddGlobalTestEnvironment(new zf_test::test_fonts_environment);

// Published as the application's name and then looked for as the window's title, so finding the
// window already shows that the companion has read the state.
const std::string app_name = "Zorvath Companion Test";
// The title expected as long as the companion has no state it accepts; the hostile cases without a
// poster phase look for their window under it.
const std::string default_title = "BOINC Application";
const std::string waiting_line = "graphics companion: waiting for the task\n";
// Stops before the path, so that one text serves the poster cases whichever file their link names.
const std::string poster_error = "GFX: Error: could not load the background image from ";

// A process id that named a process which has ended and been reaped.
pid_t pid_of_ended_process() {
    const pid_t child = fork();
    // _exit ends the copy at once, without running the exit handlers or flushing the buffers it
    // shares in content with the test process.
    if (child == 0) _exit(0);
    // Until it is waited for, an ended child remains as a zombie and its pid still answers as
    // existing. Reaping it here is what makes the number name no process.
    waitpid(child, nullptr, 0);
    return child;
}

void empty_directory(const std::string& path) {
    std::error_code ignored;
    // With the error code, a directory that cannot be opened gives an empty walk instead of an
    // exception. The directory itself stays; its entries go with whatever is below them, and a
    // symbolic link goes without its target.
    for (const auto& entry : std::filesystem::directory_iterator(path, ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

// Gives each test a fresh X server and a connection to it, but starts no companion: what the slot
// holds at the start is part of most tests, so they fill the slot first and then call start().
class CompanionInSlot : public testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<zf_test::private_x_server>(screen_size);
        // An empty name is the sign that the server did not come up, and failure() then has the
        // reason. It has to be checked before the name is used to open the display.
        ZF_REQUIRE_REAL_PART(!server->name().empty(), "no private Xvfb: " + server->failure());
        display = XOpenDisplay(server->name().c_str());
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        // The pointer is null when the setup stopped early, and also after lose_the_x_server,
        // which closes this connection itself and clears the pointer so that it is not closed a
        // second time here.
        if (display) XCloseDisplay(display);
    }

    // The companion gets the slot's path, so the slot has to outlive it. The tests declare the
    // slot first, and C++ destroys the later local, the companion, before it.
    std::unique_ptr<running_companion> start(const test_slot& slot,
                                             const std::vector<std::string>& arguments = {}) {
        return std::make_unique<running_companion>(slot.path(), server->name(), arguments);
    }

    // Destroyed with the fixture, after TearDown has run, so the connection above it is closed
    // while the server is still there to answer.
    std::unique_ptr<zf_test::private_x_server> server;
    Display* display = nullptr;
};

TEST_F(CompanionInSlot, ShowsTheSceneTitledByTheTaskWithAStatusLineThatFollowsIt) {
    test_slot slot;
    task_state state = live_task_state(app_name, "Ada Lovelace");
    slot.publish(state);
    auto companion = start(slot);
    const auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion->log();
    EXPECT_EQ(window->width, 640);
    EXPECT_EQ(window->height, 480);
    const auto first = wait_for_picture(
        display, *window,
        [](const picture& p) { return shows_scene(p) && status_band_has_text(p); }, 10);
    // The condition is tested again on the picture that came back, so the assertion holds good
    // whatever the wait returns when its time runs out.
    ASSERT_TRUE(first && shows_scene(*first) && status_band_has_text(*first)) << companion->log();

    // The sequence moves on together with the contents, as a live writer's would. Three things
    // that the line may tell change at once, and the test asks for different pixels, not for
    // particular words; the tests that compare the whole line check the words.
    state.sequence = 2;
    state.fraction_done = 0.75;
    state.suspended = true;
    slot.publish(state);
    const auto later = wait_for_picture(
        display, *window,
        [&](const picture& p) { return status_text_pixels(p) != status_text_pixels(*first); }, 5);
    ASSERT_TRUE(later);
    EXPECT_NE(status_text_pixels(*later), status_text_pixels(*first)) << "the line did not change";
    EXPECT_TRUE(shows_scene(*later));
    // The state names the test's own process as its writer, so that is the pid the log has to
    // give.
    EXPECT_NE(companion->log().find("showing the task of process " + std::to_string(getpid())),
              std::string::npos)
        << companion->log();
    // The state was in the slot before the companion started, so there was no moment at which it
    // had to wait.
    EXPECT_EQ(companion->log().find(waiting_line), std::string::npos) << companion->log();
}

// The line is kept by the X server apart from the GL frames: it must follow
// the window's bottom edge and width as the window grows and shrinks.
bool has_locale(const char* name) {
    // newlocale gives a null locale when the system lacks one by that name, and unlike setlocale
    // it leaves the process's own locale alone, so asking here does not change how the rest of the
    // test formats text.
    const locale_t locale = newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr));
    if (locale) freelocale(locale);
    return locale != static_cast<locale_t>(nullptr);
}

// The band's pixels in the window, against the expected line drawn as the
// companion draws it (the drawing itself is checked against the text
// libraries in status_text_test).
long pixels_off_the_line(const picture& frame, const band_picture& expected) {
    long off = 0;
    // The band lies along the frame's bottom edge: with a frame of 480 rows and a band of 26, row
    // 0 of the band is row 454 of the frame. The frame must be at least as tall as the band, or
    // the rows would start above it.
    const int top = frame.height - expected.height;
    for (int y = 0; y < expected.height; ++y) {
        // A frame narrower than the expected band is compared over the columns both have; callers
        // draw the band at the window's width so that the whole line counts.
        for (int x = 0; x < expected.width && x < frame.width; ++x) {
            const std::uint32_t grey = expected.grey_at(x, y);
            // The one grey value is spread over red, green and blue, so 0x80 is compared as
            // 0x808080. A pixel that differs in any channel, coloured fringes included, adds one
            // to the count.
            off += frame.at(x, top + y) != (grey << 16 | grey << 8 | grey);
        }
    }
    return off;
}

TEST_F(CompanionInSlot, SpeaksTheDesktopsLanguage) {
    ZF_REQUIRE_REAL_PART(has_locale("de_DE.UTF-8"),
                         "no de_DE.UTF-8 locale (scripts/setup.sh generates it)");
    test_slot slot;
    task_state state = live_task_state(app_name, "Jürgen");
    // As a percentage this is 45.67, which the German line rounds to one decimal and writes with a
    // comma: 45,7 %.
    state.fraction_done = 0.4567;
    // 3725.4 s is 3600 + 120 + 5 and a fraction: one hour, two minutes and five seconds, with the
    // 0.4 dropped.
    state.cpu_time = 3725.4;
    slot.publish(state);
    // LC_ALL, LC_MESSAGES and LC_NUMERIC take precedence over LANG, and gettext looks at LANGUAGE
    // before them for its translations. Left as the test inherited them, they could hide the
    // German setting, so they get no value and LANG decides alone.
    auto companion = std::make_unique<running_companion>(
        slot.path(), server->name(), std::vector<std::string>{},
        zf_test::environment_changes{{"LANG", "de_DE.UTF-8"},
                                     {"LC_ALL", std::nullopt},
                                     {"LC_MESSAGES", std::nullopt},
                                     {"LC_NUMERIC", std::nullopt},
                                     {"LANGUAGE", std::nullopt}});
    const auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion->log();
    // U+2068 and U+2069 isolate the user's name, so that a name written right to left cannot
    // reorder the words around it. They are invisible but belong to the text that is laid out, so
    // the expected line needs them too.
    const band_picture german = draw_status_band(
        "\u2068Jürgen\u2069  45,7 % erledigt  1 Stunde 2 Minuten 5 Sekunden Rechenzeit  läuft",
        window->width, window->height);
    const auto shown = wait_for_picture(
        display, *window, [&](const picture& p) { return pixels_off_the_line(p, german) == 0; },
        10);
    ASSERT_TRUE(shown) << companion->log();
    EXPECT_EQ(pixels_off_the_line(*shown, german), 0);
}

// The desktop's choice of font is the companion's: where the desktop's
// configuration prefers another sans-serif font, the line is drawn in it, and
// not in the font the tests prefer.
TEST_F(CompanionInSlot, DrawsTheLineInTheFontTheDesktopPrefers) {
    // The order is the preference: WenQuanYi Micro Hei comes before DejaVu Sans, though DejaVu
    // could draw this line as well.
    const zf_test::font_configuration desktop_fonts(
        {zf_test::wenquanyi_micro_hei, zf_test::dejavu_sans});
    ZF_REQUIRE_REAL_PART(desktop_fonts.missing().empty(),
                         "fonts not installed: " + desktop_fonts.missing() + " (scripts/setup.sh)");
    test_slot slot;
    task_state state = live_task_state(app_name, "Ada Lovelace");
    slot.publish(state);
    zf_test::environment_changes environment = desktop_fonts.environment();
    // With no locale variable set, the companion falls back to the C locale and its built-in
    // words. The expected text below is made with a default companion_words, and the two have to
    // agree for the pixels to match.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LC_NUMERIC", "LANGUAGE", "LANG"})
        environment[name] = std::nullopt;
    auto companion = std::make_unique<running_companion>(slot.path(), server->name(),
                                                         std::vector<std::string>{}, environment);
    const auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion->log();

    const std::string text = status_line_text(state, companion_words{});
    line_fonts preferred(zf_test::wenquanyi_micro_hei, status_text_pixel_size, host_harfbuzz());
    // A font that did not load is reported here, and not later as a puzzling difference in pixels.
    ASSERT_TRUE(preferred.usable());
    // Drawn through draw_text_band with the fonts named outright, because draw_status_band would
    // use the fonts that the tests put in force for this process.
    const band_picture in_preferred_font = draw_text_band(
        decode_utf8(text),
        band_geometry{window->width, status_band_height, status_text_left, status_text_baseline},
        preferred, host_harfbuzz());
    const auto shown = wait_for_picture(
        display, *window,
        [&](const picture& p) { return pixels_off_the_line(p, in_preferred_font) == 0; }, 10);
    ASSERT_TRUE(shown) << companion->log();
    EXPECT_EQ(pixels_off_the_line(*shown, in_preferred_font), 0);
    // The counter-check: the same text in the tests' own font has to differ from what is shown. If
    // both fonts gave the same pixels, the match above would hold even for a companion that
    // ignored the desktop's choice.
    EXPECT_GT(pixels_off_the_line(*shown, draw_status_band(text, window->width, window->height)), 0)
        << "the line looks the same in the tests' own first font: it proves nothing";
}

// Takes the window in as boincscr does: into a full-screen window of its own,
// then override-redirect.
Window embed_as_screensaver(Display* embedder, Window companion_window) {
    const Window root = DefaultRootWindow(embedder);
    XSetWindowAttributes attributes{};
    // Override-redirect keeps a window manager from decorating or moving the window. The same
    // structure serves again below for the companion's window, where the mask picks out this one
    // field.
    attributes.override_redirect = True;
    const Window holder =
        XCreateWindow(embedder, root, 0, 0, 1024, 768, 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(embedder, holder);
    // When this client's connection closes, the server takes the windows in its save-set out of
    // the client's own windows before destroying those, and maps them. A save-set accepts other
    // clients' windows only, which the companion's is. Without this line, the client's end would
    // destroy the companion's window along with the holder.
    XAddToSaveSet(embedder, companion_window);
    XReparentWindow(embedder, companion_window, holder, 0, 0);
    XChangeWindowAttributes(embedder, companion_window, CWOverrideRedirect, &attributes);
    // Waits until the server has carried out the requests, so that a caller using another
    // connection finds the window already inside the holder.
    XSync(embedder, False);
    return holder;
}

// What a window manager does to a client that boincscr has just taken: it
// unmaps it and reparents it to the root, where it stays override-redirect.
// Openbox 3.6 does it after boincscr's reparent as often as not.
void leave_on_the_root(Display* embedder, Window companion_window) {
    XUnmapWindow(embedder, companion_window);
    // Reparenting a window that is unmapped leaves it unmapped, so the companion has to map it
    // again as well as move it back. The position is merely a place on the root away from the
    // holder's corner.
    XReparentWindow(embedder, companion_window, DefaultRootWindow(embedder), 384, 50);
    XSync(embedder, False);
}

// Where the window is and what it is, as the server says.
struct window_place {
    Window parent = 0;
    bool viewable = false;
    bool override_redirect = false;
};

std::optional<window_place> place_of(Display* display, Window xid) {
    Window root = 0;
    window_place place;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, xid, &root, &place.parent, &children, &count)) return std::nullopt;
    // The list of children is not wanted, but Xlib allocates it along with the parent, and it is
    // the caller's to free. It is null when the window has no children.
    if (children) XFree(children);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, xid, &attributes)) return std::nullopt;
    // IsViewable asks more than that the window is mapped: its ancestors have to be mapped too.
    // Inside a holder that is not mapped, the window would not count as viewable.
    place.viewable = attributes.map_state == IsViewable;
    place.override_redirect = attributes.override_redirect;
    return place;
}

// A companion whose window a screensaver (a client of the test's own) has taken in.
class CompanionInScreensaver : public CompanionInSlot {
  protected:
    void TearDown() override {
        // Null when start_and_embed stopped before opening it, or when end_screensaver has already
        // closed it. The screensaver's connection goes before the base fixture closes the test's
        // own.
        if (embedder) XCloseDisplay(embedder);
        CompanionInSlot::TearDown();
    }

    // A failed ASSERT in here returns from this function but not from the test, so the tests call
    // it within ASSERT_NO_FATAL_FAILURE; otherwise they would go on with no embedder or holder.
    void start_and_embed() {
        slot.publish(live_task_state(app_name, "Ada"));
        companion = start(slot);
        const auto window = wait_for_window(display, app_name, 10);
        ASSERT_TRUE(window) << companion->log();
        companion_window = window->xid;
        // The screensaver is a client of its own, apart from the test's connection, so that it can
        // be ended by closing this connection while the test goes on asking the server through the
        // other.
        embedder = XOpenDisplay(server->name().c_str());
        ASSERT_NE(embedder, nullptr);
        holder = embed_as_screensaver(embedder, companion_window);
    }

    template <class Test>
    bool wait_for_place(Test test, double seconds) {
        // The time is counted in pauses, not read from a clock, so the requests to the server come
        // on top of it. With 0 seconds it looks once; with 3 it looks about sixty times.
        for (double waited = 0; waited <= seconds; waited += 0.05) {
            const auto place = place_of(display, companion_window);
            // A window that cannot be looked up counts as not there yet, and the wait goes on.
            if (place && test(*place)) return true;
            pause_for(0.05);
        }
        return false;
    }
    bool put_back_into_the_screensaver(double seconds) {
        // Both conditions matter: leave_on_the_root unmaps the window before moving it, so the
        // right parent alone would accept a window that nobody can see.
        return wait_for_place(
            [&](const window_place& p) { return p.parent == holder && p.viewable; }, seconds);
    }

    // The screensaver's client goes, its window destroyed first or not.
    void end_screensaver(bool destroy_its_window) {
        if (destroy_its_window) {
            // Destroying a window destroys those inside it, the companion's too if it is in the
            // holder at that moment. If it has been left on the root, it survives, and the
            // companion has to notice the holder's end by other means.
            XDestroyWindow(embedder, holder);
            XSync(embedder, False);
        }
        XCloseDisplay(embedder);
        // Tells TearDown that there is nothing left to close.
        embedder = nullptr;
    }

    void expect_ended_with_the_screensaver() {
        EXPECT_EQ(companion->status_after(2.0), 0) << companion->log();
        EXPECT_NE(companion->log().find("the screensaver's window is gone"), std::string::npos)
            << companion->log();
    }

    // Members are destroyed in reverse order, and those of this class before the base's, so the
    // companion goes first, then its slot, then the X server it was drawing on.
    test_slot slot;
    std::unique_ptr<running_companion> companion;
    Window companion_window = 0;
    Display* embedder = nullptr;
    Window holder = 0;
};

// How the screensaver's window goes: destroyed with the companion's window
// inside it, or its client gone with the companion's window in its save-set,
// which puts that window back on the root.
enum class embedder_end { destroyed, client_gone_with_save_set };

struct embedder_case {
    std::string name;
    embedder_end end;
};

// GoogleTest finds this by the type's namespace and prints the case's name in its messages in
// place of the object's raw bytes.
void PrintTo(const embedder_case& c, std::ostream* out) { *out << c.name; }

class CompanionEmbedded : public testing::WithParamInterface<embedder_case>,
                          public CompanionInScreensaver {};

TEST_P(CompanionEmbedded, EndsWithStatusZeroWhenTheScreensaversWindowGoes) {
    ASSERT_NO_FATAL_FAILURE(start_and_embed());
    // Embedded, it goes on: a few looks at the slot.
    EXPECT_EQ(companion->status_after(1.0), -1) << companion->log();
    // Passing false leaves the holder to the server, which destroys it when the connection closes,
    // after the save-set has put the companion's window back on the root. There the window is
    // intact, and the companion must end all the same.
    end_screensaver(GetParam().end == embedder_end::destroyed);
    expect_ended_with_the_screensaver();
}

INSTANTIATE_TEST_SUITE_P(Ends, CompanionEmbedded,
                         testing::Values(embedder_case{"destroyed", embedder_end::destroyed},
                                         embedder_case{"client gone with save set",
                                                       embedder_end::client_gone_with_save_set}),
                         zf_test::by_case_name());

// Whether the screensaver is still there when the companion next looks.
enum class after_the_race { screensaver_goes_on, screensaver_ended_meanwhile };

struct race_case {
    std::string name;
    after_the_race after;
};

void PrintTo(const race_case& c, std::ostream* out) { *out << c.name; }

class CompanionLeftOnTheRoot : public testing::WithParamInterface<race_case>,
                               public CompanionInScreensaver {};

TEST_P(CompanionLeftOnTheRoot, GoesBackIntoTheScreensaverAndEndsWithIt) {
    ASSERT_NO_FATAL_FAILURE(start_and_embed());
    leave_on_the_root(embedder, companion_window);
    // The message is asked for in this case alone. In the other, the holder is destroyed straight
    // after the release, and whether the companion looked in between is a matter of timing; what
    // must hold in both is that it ends.
    if (GetParam().after == after_the_race::screensaver_goes_on) {
        EXPECT_TRUE(put_back_into_the_screensaver(3)) << "the window stayed on the root\n"
                                                      << companion->log();
        EXPECT_NE(companion->log().find("putting it back"), std::string::npos) << companion->log();
    }
    end_screensaver(true);
    expect_ended_with_the_screensaver();
}

INSTANTIATE_TEST_SUITE_P(Race, CompanionLeftOnTheRoot,
                         testing::Values(race_case{"screensaver goes on",
                                                   after_the_race::screensaver_goes_on},
                                         race_case{"screensaver ended meanwhile",
                                                   after_the_race::screensaver_ended_meanwhile}),
                         zf_test::by_case_name());

TEST_F(CompanionInScreensaver,
       TurnsOrdinaryWhenTheScreensaverKeepsLettingItsWindowGoAndEndsWithIt) {
    ASSERT_NO_FATAL_FAILURE(start_and_embed());
    // Uses up the returns the companion allows itself, and the release after the loop is one too
    // many. With a limit of 3, for example, releases one to three are put back and the fourth
    // leaves the window on the root.
    for (int release = 0; release < embedder_returns_at_most; ++release) {
        leave_on_the_root(embedder, companion_window);
        // Each release is waited for before the next. Two in quick succession could be seen as
        // one, and the count would then fall short of the limit.
        ASSERT_TRUE(put_back_into_the_screensaver(3))
            << "not put back after release " << release + 1 << "\n"
            << companion->log();
    }
    leave_on_the_root(embedder, companion_window);
    EXPECT_TRUE(wait_for_place(
        [&](const window_place& p) {
            // Giving up includes clearing override-redirect, which the screensaver had set: with
            // it left on, a window manager would leave the window without a frame.
            return p.parent == DefaultRootWindow(display) && p.viewable && !p.override_redirect;
        },
        3))
        << "the window did not become an ordinary one on the root\n"
        << companion->log();
    // Here -1 stands for a companion still running. It gave up on the place inside the holder but
    // not on the holder: the lines after this one destroy that window and expect the companion to
    // end.
    EXPECT_EQ(companion->status_after(0.5), -1) << companion->log();
    end_screensaver(true);
    expect_ended_with_the_screensaver();
}

TEST_F(CompanionInSlot, KeepsTheStatusLineAlongTheBottomAsTheWindowIsResized) {
    test_slot slot;
    slot.publish(live_task_state(app_name, "Ada Lovelace"));
    auto companion = start(slot);
    auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion->log();
    const auto whole_band = [](const picture& p) {
        return shows_scene(p) && status_band_has_text(p) && status_band_is_whole(p);
    };
    ASSERT_TRUE(wait_for_picture(display, *window, whole_band, 10)) << companion->log();

    // The first size grows the window both ways, the second changes the height alone, so that the
    // bottom edge moves under an unchanged width, and the third is smaller than the 640 x 480 it
    // started with.
    for (const auto& size :
         {std::make_pair(900, 700), std::make_pair(900, 400), std::make_pair(420, 300)}) {
        // At the origin, so that the grown window stays on the screen to be read.
        XMoveResizeWindow(display, window->xid, 0, 0, static_cast<unsigned>(size.first),
                          static_cast<unsigned>(size.second));
        XSync(display, False);
        // The record of the window dates from when it was found and does not follow the resize, so
        // the new size is written into it before the picture is waited for.
        window->width = size.first;
        window->height = size.second;
        const auto resized = wait_for_picture(display, *window, whole_band, 5);
        EXPECT_TRUE(resized && whole_band(*resized))
            << size.first << "x" << size.second << ": " << describe(resized) << companion->log();
    }
}

TEST_F(CompanionInSlot, WaitsUnderTheDefaultTitleUntilAStateComesThenTakesItsName) {
    test_slot slot;
    auto companion = start(slot);
    const auto window = wait_for_window(display, default_title, 10);
    ASSERT_TRUE(window) << companion->log();
    const auto waiting = wait_for_picture(
        display, *window,
        [](const picture& p) { return shows_scene(p) && status_band_has_text(p); }, 10);
    ASSERT_TRUE(waiting && shows_scene(*waiting)) << companion->log();
    EXPECT_NE(companion->log().find(waiting_line), std::string::npos) << companion->log();

    // Published into a slot that the companion is already watching. The pictures are still taken
    // through the window found under the old title, so this has to be the same window renamed, not
    // a second one.
    slot.publish(live_task_state(app_name, ""));
    ASSERT_TRUE(wait_for_window(display, app_name, 5)) << companion->log();
    const auto showing = wait_for_picture(
        display, *window,
        [&](const picture& p) { return status_text_pixels(p) != status_text_pixels(*waiting); }, 5);
    ASSERT_TRUE(showing);
    EXPECT_NE(status_text_pixels(*showing), status_text_pixels(*waiting));
}

TEST_F(CompanionInSlot, ShowsThePosterThatTheSlotLinksTo) {
    test_slot slot;
    mkdir(slot.file("project").c_str(), 0755);
    std::filesystem::copy_file(SHIPPED_POSTER_PATH, slot.file("project/QuenlartPoster3.jpg"));
    // BOINC's way of sharing a file with a slot: a small text file that names the real one. The
    // path is relative to the slot, and the log line expected below repeats it as written here.
    zf_test::write_file(slot.file("QuenlartPoster3.jpg"),
                        "<soft_link>project/QuenlartPoster3.jpg</soft_link>\n");
    task_state state = live_task_state(app_name, "Ada");
    slot.publish(state);
    auto companion = start(slot);
    const auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion->log();
    ASSERT_TRUE(wait_for_picture(display, *window, shows_scene, 10)) << companion->log();
    state.sequence = 2;
    // The poster phase comes with the second state, after the scene has been seen, so the test
    // covers the change from one to the other in a running companion.
    state.poster_phase = true;
    slot.publish(state);
    const auto poster = wait_for_picture(display, *window, shows_shipped_poster, 5);
    ASSERT_TRUE(poster && shows_shipped_poster(*poster)) << describe(poster) << companion->log();
    EXPECT_TRUE(status_band_has_text(*poster));
    EXPECT_NE(companion->log().find("GFX: loaded poster from project/QuenlartPoster3.jpg \n"),
              std::string::npos)
        << companion->log();
    EXPECT_NE(companion->log().find("GFX: image is indeed present.\n"), std::string::npos);
}

// A slot that the task's account has filled with traps. The companion must
// neither crash nor block: it keeps drawing, says what it can, and still ends
// when the slot is emptied.
struct hostile_case {
    std::string name;
    // Runs on the slot before the companion starts, so the trap is there at its first look.
    std::function<void(const test_slot&)> prepare;
    bool poster_phase;  // a valid state in the poster phase, so that the poster is loaded
};

void write_poster_link(const test_slot& slot, const std::string& target) {
    zf_test::write_file(slot.file("QuenlartPoster3.jpg"),
                        "<soft_link>" + target + "</soft_link>\n");
}

// The shipped poster's headers up to the data of its first scan, declaring a
// picture of width x height: whatever follows them is read as the scan's data.
std::string poster_headers_declaring(int width, int height) {
    std::string jpeg = zf_test::read_file(SHIPPED_POSTER_PATH);
    // Plain char may be signed, and then a byte of 0xFF would read as -1 and match no marker; the
    // conversion keeps it at 255.
    const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(jpeg[at]); };
    std::size_t at = 2;  // past the start of image
    // Walks the segments from marker to marker. Four bytes must be left, two of marker and two of
    // length, before they are read.
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const unsigned char marker = byte(at + 1);
        // The length is big-endian and counts its own two bytes but not the marker: 0x00 0x10
        // means 16, and the next marker is then 18 bytes on, which is why 2 is added to it below.
        const std::size_t length = byte(at + 2) << 8 | byte(at + 3);
        if (marker == 0xC0 && at + 9 <= jpeg.size()) {  // baseline frame: height, then width
            // After marker, length and one byte of sample precision, the height stands at offsets
            // 5 and 6 and the width at 7 and 8, high byte first: 60000 is 0xEA60 and is written as
            // 0xEA, 0x60.
            jpeg[at + 5] = static_cast<char>(height >> 8);
            jpeg[at + 6] = static_cast<char>(height & 0xFF);
            jpeg[at + 7] = static_cast<char>(width >> 8);
            jpeg[at + 8] = static_cast<char>(width & 0xFF);
        }
        at += 2 + length;
        // By now the position is past the scan's own header, so the text returned ends just where
        // compressed data would begin.
        if (marker == 0xDA) return jpeg.substr(0, at);  // start of scan
    }
    ADD_FAILURE() << "the shipped poster has no baseline frame and scan where expected";
    return jpeg;
}

void publish_poster_phase(const test_slot& slot) {
    task_state state = live_task_state(app_name, "Ada");
    state.poster_phase = true;
    slot.publish(state);
}

const hostile_case hostile_cases[] = {
    {"no state file", [](const test_slot&) {}, false},
    {"state file of garbage",
     [](const test_slot& slot) {
         // The literal is split after the first byte because a hexadecimal escape takes as many
         // hex digits as follow: joined, the E of ELF would become part of it.
         zf_test::write_file(slot.file(task_state_file_name),
                             "\x7f"
                             "ELF\n\x01\x02 not a state");
     },
     false},
    {"state file too large",
     [](const test_slot& slot) {
         // Starts with a state that is valid by itself and adds the full limit in padding, so the
         // file is too large however short the state is, and its size is what has to be noticed.
         zf_test::write_file(slot.file(task_state_file_name),
                             format_task_state(live_task_state(app_name, "Ada")) +
                                 std::string(task_state_max_bytes, '#'));
     },
     false},
    {"state file a link to dev zero",
     [](const test_slot& slot) { symlink("/dev/zero", slot.file(task_state_file_name).c_str()); },
     false},
    {"state file a link to a valid state elsewhere",
     [](const test_slot& slot) {
         // The target is a good state, so following the link would title the window with the
         // application's name. The test waits for the default title and so notices if the link is
         // followed.
         zf_test::write_file(slot.file("elsewhere"),
                             format_task_state(live_task_state(app_name, "Ada")));
         symlink(slot.file("elsewhere").c_str(), slot.file(task_state_file_name).c_str());
     },
     false},
    {"state file a FIFO without a writer",
     [](const test_slot& slot) { mkfifo(slot.file(task_state_file_name).c_str(), 0644); }, false},
    {"state file a directory",
     [](const test_slot& slot) { mkdir(slot.file(task_state_file_name).c_str(), 0755); }, false},
    {"poster link naming a FIFO",
     [](const test_slot& slot) {
         publish_poster_phase(slot);
         // Opening a FIFO for reading blocks until somebody opens it for writing, which nobody
         // does here. A plain open of the poster would hang the companion's drawing.
         mkfifo(slot.file("poster_fifo").c_str(), 0644);
         write_poster_link(slot, "poster_fifo");
     },
     true},
    // Only the decoder's limits stop it: read on, the scan's data would run
    // through 64 GiB into a picture of 10 GB.
    {"poster link naming a huge JPEG of an enormous picture",
     [](const test_slot& slot) {
         publish_poster_phase(slot);
         zf_test::write_file(slot.file("huge.jpg"), poster_headers_declaring(60000, 60000));
         truncate(slot.file("huge.jpg").c_str(), off_t{64} << 30);  // sparse: zeros after them
         write_poster_link(slot, "huge.jpg");
     },
     true},
    // Followed, the link would give the shipped poster.
    {"poster link file itself a symbolic link to a valid poster",
     [](const test_slot& slot) {
         publish_poster_phase(slot);
         std::filesystem::copy_file(SHIPPED_POSTER_PATH, slot.file("elsewhere.jpg"));
         symlink(slot.file("elsewhere.jpg").c_str(), slot.file("QuenlartPoster3.jpg").c_str());
     },
     true},
    {"poster link file a FIFO",
     [](const test_slot& slot) {
         publish_poster_phase(slot);
         // The FIFO stands in the place of the link file itself, not of the file it names, so it
         // meets the earlier of the two opens.
         mkfifo(slot.file("QuenlartPoster3.jpg").c_str(), 0644);
     },
     true},
};

class CompanionInHostileSlot : public CompanionInSlot,
                               public testing::WithParamInterface<hostile_case> {};

TEST_P(CompanionInHostileSlot, KeepsDrawingSaysWhatItCanAndEndsWhenTheSlotEmpties) {
    test_slot slot;
    GetParam().prepare(slot);
    auto companion = start(slot);
    // The title tells whether the state was accepted: the poster cases publish a valid one and
    // trap the poster only, while the others have no state that the companion may use.
    const std::string title = GetParam().poster_phase ? app_name : default_title;
    const auto window = wait_for_window(display, title, 10);
    ASSERT_TRUE(window) << companion->log();
    const auto expected_picture = GetParam().poster_phase ? shows_poster_background : shows_scene;
    const auto frame = wait_for_picture(
        display, *window,
        [&](const picture& p) { return expected_picture(p) && status_band_has_text(p); }, 10);
    ASSERT_TRUE(frame && expected_picture(*frame) && status_band_has_text(*frame))
        << describe(frame) << companion->log();
    const std::string expected_line = GetParam().poster_phase ? poster_error : waiting_line;
    // Waited for, not looked up once: the line and the frame reach the test by different ways, and
    // the frame may be seen first.
    EXPECT_TRUE(companion->process().wait_for_output(expected_line, 5)) << companion->log();
    // Still at work: a new state, whatever the trap left in its place, changes
    // the status line. A loop that blocked would leave the last frame there.
    std::error_code ignored;
    // Clears the trap so that a regular file can take its place. remove_all copes with the
    // directory as well, and for a symbolic link it removes the link and not what it points to.
    std::filesystem::remove_all(slot.file(task_state_file_name), ignored);
    task_state state = live_task_state(app_name, "Ada");
    state.sequence = 2;
    state.fraction_done = 0.625;
    // The phase stays as it was, so the same kind of picture is expected after the new state and
    // only the status line should change.
    state.poster_phase = GetParam().poster_phase;
    slot.publish(state);
    const auto later = wait_for_picture(
        display, *window,
        [&](const picture& p) { return status_text_pixels(p) != status_text_pixels(*frame); }, 10);
    ASSERT_TRUE(later) << companion->log();
    EXPECT_NE(status_text_pixels(*later), status_text_pixels(*frame))
        << "the status line did not follow a new state\n"
        << companion->log();
    EXPECT_TRUE(expected_picture(*later)) << describe(later);

    empty_directory(slot.path());
    EXPECT_EQ(companion->status_after(5), 0) << companion->log();
    EXPECT_NE(companion->log().find("graphics companion: the slot is empty\n"), std::string::npos)
        << companion->log();
}

INSTANTIATE_TEST_SUITE_P(Traps, CompanionInHostileSlot, testing::ValuesIn(hostile_cases),
                         zf_test::by_case_name());

// What a case of ending has at hand once the companion shows the scene.
struct ending_scene {
    const test_slot& slot;
    running_companion& companion;
    // A reference to the fixture's own pointer, so that a cause which closes the connection can
    // also clear it for TearDown.
    Display*& display;
    zf_test::private_x_server& server;
    const zf_test::titled_window& window;
};

// Every way the companion ends by itself: what brings the end about, how
// soon after it the end may come at the earliest and must come at the
// latest, and the reason the companion gives ("" for none).
struct ending_case {
    std::string name;
    // The clock for the two bounds below starts when this returns, so time spent inside it, such
    // as the pause in empty_the_slot, does not count against them.
    void (*cause)(ending_scene&);
    double earliest_seconds;
    double latest_seconds;
    std::string reason;
};

void publish_finished(ending_scene& scene) {
    task_state state = live_task_state(app_name, "Ada");
    // Published once and not renewed: from here the sequence stands still, and the pid below
    // belongs to no process. The case expects the companion to hold out for 5 s before it takes
    // both together as the task's end.
    state.sequence = 2;
    state.finished = true;
    scene.slot.publish(state);
}

// The writer is gone but the slot stays (a client that died with its task).
void publish_state_of_an_ended_writer(ending_scene& scene) {
    task_state state = live_task_state(app_name, "Ada");
    state.sequence = 2;
    state.writer_pid = pid_of_ended_process();
    scene.slot.publish(state);
}

void empty_the_slot(ending_scene& scene) {
    unlink(scene.slot.file(task_state_file_name).c_str());
    // Removes the state first and gives the companion a second to react wrongly. The slot still
    // holds init_data.xml then, so it is not empty and the companion has to go on until that file
    // goes too.
    pause_for(1.0);
    EXPECT_FALSE(scene.companion.process().ended()) << "the init data alone keeps it\n"
                                                    << scene.companion.log();
    unlink(scene.slot.file("init_data.xml").c_str());
}

void lose_the_x_server(ending_scene& scene) {
    // Closed before the server is killed: Xlib's default answer to a broken connection is to exit
    // the process, which would end the whole test run.
    XCloseDisplay(scene.display);
    scene.display = nullptr;
    scene.server.kill_now();
}

// As a window manager's close button asks.
void close_the_window(ending_scene& scene) {
    Display* d = scene.display;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = scene.window.xid;
    // The close request of ICCCM: a WM_PROTOCOLS message with WM_DELETE_WINDOW as its first value
    // and a timestamp as its second. It asks the program to close and destroys nothing by itself.
    close.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client has selected. No reply is needed, so flushing the
    // request is enough.
    XSendEvent(d, scene.window.xid, False, NoEventMask, &close);
    XFlush(d);
}

// "finished" stays on the screen for a second; a state whose sequence stands
// still ages out in 5 s. The latest ends leave room for a loaded machine that
// runs two llvmpipe renderers.
const ending_case ending_cases[] = {
    {"the task says it has finished", publish_finished, 1.0, 10, "the task has finished"},
    {"the state is stale and its writer gone", publish_state_of_an_ended_writer, 5.0, 15,
     "the task is gone"},
    {"the slot is emptied", empty_the_slot, 0, 10, "the slot is empty"},
    {"its X server is lost", lose_the_x_server, 0, 10, "the X server has gone away"},
    {"its window is closed", close_the_window, 0, 10, ""},
};

class CompanionEnds : public CompanionInSlot, public testing::WithParamInterface<ending_case> {};

TEST_P(CompanionEnds, WithStatusZeroInTimeAndSaysWhy) {
    test_slot slot;
    slot.publish(live_task_state(app_name, "Ada"));
    auto companion = start(slot);
    const auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion->log();
    ASSERT_TRUE(wait_for_picture(display, *window, shows_scene, 10)) << companion->log();

    ending_scene scene{slot, *companion, display, *server, *window};
    GetParam().cause(scene);
    const auto caused = std::chrono::steady_clock::now();
    const auto seconds_left = [&](double bound) {
        const double since =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - caused).count();
        // Both bounds run from the same instant. For the finished task, the first wait lasts until
        // 0.99 s after the cause and the second gets what is left of the 10 s, about 9. A bound
        // already past gives 0, not a negative wait.
        return std::max(0.0, bound - since);
    };
    if (GetParam().earliest_seconds > 0) {
        // Both clocks are monotonic; a hundredth of a second covers their steps.
        EXPECT_EQ(companion->status_after(seconds_left(GetParam().earliest_seconds - 0.01)), -1)
            << "ended too soon\n"
            << companion->log();
    }
    EXPECT_EQ(companion->status_after(seconds_left(GetParam().latest_seconds)), 0)
        << companion->log();

    const std::string log = companion->log();
    for (const ending_case& other : ending_cases) {
        if (other.reason.empty()) continue;
        const bool given =
            log.find("graphics companion: " + other.reason + "\n") != std::string::npos;
        // Checks both ways: the reason of this case must be in the log and the other reasons must
        // not. For the closed window, which has none, this means that none of the four may appear.
        EXPECT_EQ(given, other.reason == GetParam().reason) << other.reason << "\n" << log;
    }
}

INSTANTIATE_TEST_SUITE_P(Causes, CompanionEnds, testing::ValuesIn(ending_cases),
                         zf_test::by_case_name());

struct user_sign {
    std::string name;
    std::function<void(Display*)> give;
};

const user_sign user_signs[] = {
    {"key",
     [](Display* d) {
         // Key codes depend on the server's keyboard map, so the code is looked up from the
         // symbol. XTest feeds the press and release in as if from a device, without the mark that
         // events sent by XSendEvent carry.
         const KeyCode a = XKeysymToKeycode(d, XStringToKeysym("a"));
         XTestFakeKeyEvent(d, a, True, CurrentTime);
         XTestFakeKeyEvent(d, a, False, CurrentTime);
     }},
    {"button",
     [](Display* d) {
         XTestFakeButtonEvent(d, 1, True, CurrentTime);
         XTestFakeButtonEvent(d, 1, False, CurrentTime);
     }},
    {"movement", [](Display* d) { XTestFakeRelativeMotionEvent(d, 25, 17, CurrentTime); }},
};

class CompanionFullScreen : public CompanionInSlot,
                            public testing::WithParamInterface<user_sign> {};

TEST_P(CompanionFullScreen, CoversTheScreenAndEndsAtTheFirstSignOfAUser) {
    int event_base = 0, error_base = 0, major = 0, minor = 0;
    ZF_REQUIRE_REAL_PART(XTestQueryExtension(display, &event_base, &error_base, &major, &minor),
                         "the X server has no XTest");
    test_slot slot;
    slot.publish(live_task_state(app_name, "Ada"));
    // Puts the pointer in a known place before the companion starts, and the sync makes sure the
    // move is over by then, so it cannot be taken for the user's.
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 300, 200);
    XSync(display, False);
    auto companion = start(slot, {"--fullscreen"});
    const auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion->log();
    EXPECT_EQ(window->width, DisplayWidth(display, DefaultScreen(display)));
    EXPECT_EQ(window->height, DisplayHeight(display, DefaultScreen(display)));
    ASSERT_TRUE(wait_for_picture(display, *window, shows_scene, 10)) << companion->log();
    // Nothing has been done by a user yet. A companion that took its own window opening under the
    // pointer for a sign would already have ended here.
    EXPECT_FALSE(companion->process().ended()) << companion->log();
    GetParam().give(display);
    XSync(display, False);
    EXPECT_EQ(companion->status_after(5), 0) << companion->log();
}

INSTANTIATE_TEST_SUITE_P(Signs, CompanionFullScreen, testing::ValuesIn(user_signs),
                         zf_test::by_case_name());

// The title a task bar shows, as EWMH gives it: UTF-8.
std::string net_wm_name(Display* display, Window window) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length is given in units of 32 bits, so up to 4096 bytes are read. Where the property is
    // absent or of another type, the call still succeeds but gives no items, and the name stays
    // empty.
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024,
                           False, XInternAtom(display, "UTF8_STRING", False), &type, &format,
                           &items, &left, &data) == Success &&
        data && format == 8) {
        name.assign(reinterpret_cast<const char*>(data), items);
    }
    // Freed whether or not it was used, since Xlib may allocate the buffer even for a value that
    // the checks above refuse.
    if (data) XFree(data);
    return name;
}

// Two tasks' windows tell which is which: each title names its task after the
// application, a long name shortened in the middle on whole characters.
TEST_F(CompanionInSlot, TwoCompanionsForTwoSlotsEachShowTheirOwnTask) {
    test_slot first_slot;
    test_slot second_slot;
    task_state first_task = live_task_state("First Task", "Ada");
    first_task.task_name = "fold_2026_12_18_batch_of_the_night_wu_000123_0";
    task_state second_task = live_task_state("Second Task", "Grace");
    second_task.task_name = "Задача_сворачивания_белка_計算_第123456号_結果_ночной_партии_0";
    first_slot.publish(first_task);
    second_slot.publish(second_task);
    auto first = start(first_slot);
    auto second = start(second_slot);
    // The name of 46 characters is cut to 40: the first 20, the ellipsis and the last 19. The
    // second title keeps the same counts, though its Cyrillic letters take two bytes each and its
    // Chinese ones three, so the cut goes by characters and not by bytes.
    const std::string first_title = "First Task — fold_2026_12_18_batc…e_night_wu_000123_0";
    const std::string second_title = "Second Task — Задача_сворачивания_…_結果_ночной_партии_0";
    const auto first_window = wait_for_window(display, first_title, 10);
    ASSERT_TRUE(first_window) << "no window titled " << first_title << "\n" << first->log();
    const auto second_window = wait_for_window(display, second_title, 10);
    ASSERT_TRUE(second_window) << "no window titled " << second_title << "\n" << second->log();
    EXPECT_EQ(net_wm_name(display, first_window->xid), first_title);
    EXPECT_EQ(net_wm_name(display, second_window->xid), second_title);

    task_state finished = live_task_state("First Task", "Ada");
    // The finished state keeps the task's name, so it differs from the first as a real task's last
    // state would and not by naming another task.
    finished.task_name = first_task.task_name;
    finished.sequence = 2;
    finished.finished = true;
    first_slot.publish(finished);
    EXPECT_EQ(first->status_after(10), 0) << first->log();
    // Leaves time for a wrong end to show: the second companion has to outlast the first, and the
    // check after it makes sure that it still has its scene on the screen.
    pause_for(0.5);
    EXPECT_FALSE(second->process().ended()) << second->log();
    EXPECT_TRUE(wait_for_picture(display, *second_window, shows_scene, 5)) << second->log();
}

TEST_F(CompanionInSlot, SigkillLeavesTheSlotAsItWas) {
    test_slot slot;
    mkdir(slot.file("project").c_str(), 0755);
    std::filesystem::copy_file(SHIPPED_POSTER_PATH, slot.file("project/QuenlartPoster3.jpg"));
    write_poster_link(slot, "project/QuenlartPoster3.jpg");
    publish_poster_phase(slot);
    // Taken after the slot is filled and before the companion starts, so a file that the companion
    // adds and leaves behind would show in the comparison.
    const std::string before = slot.listing();
    auto companion = start(slot);
    const auto window = wait_for_window(display, app_name, 10);
    ASSERT_TRUE(window) << companion->log();
    // Waits until the poster is on the screen, so that the companion has done its reading in the
    // slot before it is killed. SIGKILL cannot be caught, which leaves it no chance to tidy up.
    ASSERT_TRUE(wait_for_picture(display, *window, shows_shipped_poster, 10)) << companion->log();
    kill(companion->process().pid(), SIGKILL);
    // The process has to be gone before the slot is listed again, or it might still be at work
    // there.
    ASSERT_TRUE(companion->process().wait(5));
    EXPECT_EQ(slot.listing(), before);
}

TEST(CompanionCommandLine, AnUnknownArgumentGivesTheUsageAndStatusOne) {
    test_slot slot;
    // Run without a display and outside the fixture: the arguments have to be judged before an X
    // server is needed. The output is compared as a whole, so a complaint about the display would
    // fail the test.
    zf_test::running_process companion({companion_path(), "--window"}, slot.path(),
                                       zf_test::without_display());
    ASSERT_TRUE(companion.wait(10));
    EXPECT_EQ(companion.exit_status(), 1);
    EXPECT_EQ(companion.output(), "usage: zorvath_fold_graphics [--fullscreen]\n");
}

}  // namespace
