// Translation of X events into the layer's window events.
#include "platform/x11_state.h"

namespace platform {
namespace {

// Drains the X events waiting on a connection and posts them to the layer's windows as window
// events. pump_connection takes them one at a time; translate_event finds the window each belongs
// to and passes it to the helper for its type, which ends in post_window_event when there is
// something to tell. Between events the connection remembers which keys are down, and the window
// its last size and whether it is minimised, so that repeats and real changes can be told apart. A
// lost connection is dealt with only after the loop has ended.
constexpr unsigned vk_menu = 0x12;
constexpr unsigned vk_f10 = 0x79;
constexpr int wheel_delta = 120;
constexpr unsigned key_was_down_bit = 1u << 30;
constexpr unsigned key_release_bit = 1u << 31;
constexpr long iconic_state = 3;  // WM_STATE's IconicState

// The buttons held according to a pointer event's state, which X gives as
// it was before the event.
buttons_held held_before(unsigned state) {
    return buttons_held{(state & Button1Mask) != 0, (state & Button2Mask) != 0,
                        (state & Button3Mask) != 0};
}

// Other buttons, such as those X uses for sideways scrolling, become none, and post_button drops
// them.
pointer_button button_of(unsigned button) {
    switch (button) {
        case Button1:
            return pointer_button::left;
        case Button2:
            return pointer_button::middle;
        case Button3:
            return pointer_button::right;
        default:
            return pointer_button::none;
    }
}

void post_key(x_connection& c, window* target, const XKeyEvent& event, bool press) {
    // The mask keeps the index within the 256 codes an X key code can take, as build_key_table
    // does when it fills the table.
    const std::size_t code = event.keycode & 0xFF;
    const unsigned vk = c.virtual_keys[code];
    // Has to be read before the next line overwrites the bit. A press is a repeat only if no
    // release of the same key was seen since the last press.
    const bool repeat = press && c.keys_down.test(code);
    c.keys_down.set(code, press);
    // The state is from before the event, so pressing Alt itself does not show Mod1 yet; the test
    // for vk_menu catches that press.
    const bool system = (event.state & Mod1Mask) || vk == vk_f10 || vk == vk_menu;
    window_event key = plain_event(
        press ? (system ? window_event_type::system_key_down : window_event_type::key_down)
              : (system ? window_event_type::system_key_up : window_event_type::key_up));
    key.key = vk;
    // The low bits hold a repeat count of 1, and bits 16 to 23 the key code less 8, the offset X
    // adds to the keyboard's own codes. Key code 38 gives 30, or 0x1E: a first press is
    // 0x001E0001, a repeat 0x401E0001 and a release 0xC01E0001.
    key.key_data = 1 | ((static_cast<std::uint32_t>(event.keycode) - 8) & 0xFF) << 16;
    // As Windows: bit 30 is the key's previous state, so a release has it too.
    if (repeat || !press) key.key_data |= key_was_down_bit;
    if (!press) key.key_data |= key_release_bit;
    post_window_event(target, key);
}

void post_button(window* target, const XButtonEvent& event, bool press) {
    // X reports a wheel notch as a press and a release of button 4 or 5. Only the press counts, or
    // each notch would scroll twice.
    if (event.button == Button4 || event.button == Button5) {
        if (!press) return;
        window_event wheel = plain_event(window_event_type::wheel);
        wheel.wheel_delta = event.button == Button4 ? wheel_delta : -wheel_delta;
        wheel.buttons = held_before(event.state);
        const screen_space space{known_screen_space(*x11().thread_desktop).primary, target->scale};
        // The wheel event carries a position on the screen, unlike button and motion events, whose
        // position is within the window.
        const point on_screen = root_to_screen(space, point{event.x_root, event.y_root});
        wheel.x = on_screen.x;
        wheel.y = on_screen.y;
        post_window_event(target, wheel);
        return;
    }
    const pointer_button which = button_of(event.button);
    if (which == pointer_button::none) return;
    window_event button =
        plain_event(press ? window_event_type::button_down : window_event_type::button_up);
    button.button = which;
    button.x = to_units(event.x, target->scale);
    button.y = to_units(event.y, target->scale);
    // The event's own button as it is after the event.
    button.buttons = held_before(event.state);
    // Refers to the flag of the button that changed. For a left press with nothing held, the state
    // gives left as false and it is set to true; on release the state still has Button1Mask, and
    // it is set to false. The last branch can only be the right button, since none has returned
    // above.
    bool& changed = which == pointer_button::left     ? button.buttons.left
                    : which == pointer_button::middle ? button.buttons.middle
                                                      : button.buttons.right;
    changed = press;
    post_window_event(target, button);
}

void post_motion(window* target, const XMotionEvent& event) {
    window_event moved = plain_event(window_event_type::pointer_moved);
    moved.x = to_units(event.x, target->scale);
    moved.y = to_units(event.y, target->scale);
    moved.buttons = held_before(event.state);
    post_window_event(target, moved);
}

// Takes the size from the window and not from an event, so callers must store the new size first.
void post_size(window* target) {
    window_event resized = plain_event(window_event_type::resized);
    resized.width = target->width;
    resized.height = target->height;
    resized.maximised = is_maximised(target);
    post_window_event(target, resized);
}

// The size is kept even while the window is minimised, so that it is right
// when the window comes back; only a visible window hears of it at once.
void on_configure(window* target, const XConfigureEvent& event) {
    // ConfigureNotify also comes when a window only moves; with the size unchanged there is
    // nothing to tell.
    if (event.width == target->width && event.height == target->height) return;
    target->width = event.width;
    target->height = event.height;
    if (target->minimised) return;
    post_size(target);
}

// A window manager says a window is iconified through its WM_STATE property.
void on_state_change(x_connection& c, window* target) {
    std::vector<long> state;
    // A property that is missing, unreadable or empty counts as not minimised.
    const bool minimised = read_property_longs(c, target->xid, c.wm_state, c.wm_state, state) &&
                           !state.empty() && state[0] == iconic_state;
    // WM_STATE may be written again with the same value; only a real change is posted.
    if (minimised == target->minimised) return;
    target->minimised = minimised;
    if (minimised) {
        window_event resized = plain_event(window_event_type::resized);
        resized.minimised = true;
        post_window_event(target, resized);
    } else {
        // Brings the size up to date, as on_configure posts nothing while the window is minimised.
        post_size(target);
    }
}

// The focus that set_focus asked for before the window manager had mapped the window.
void take_focus_now_mapped(x_connection& c, window* target) {
    // Cleared first, so the request is used once and a later mapping does not take the focus
    // again.
    target->focus_when_mapped = false;
    // The window may have been unmapped again by now, and X answers a focus request for a window
    // that is not viewable with an error. The trap catches it, and the focus is simply not taken.
    x_error_trap trap(c.display);
    XSetInputFocus(c.display, target->xid, RevertToParent, CurrentTime);
    trap.finish();
}

// The registered number whose name is this atom's, or 0.
unsigned registered_message_for(x_connection& c, Atom atom) {
    char* name = XGetAtomName(c.display, atom);
    if (!name) return 0;
    unsigned number = 0;
    for (const std::string& registered : registered_message_names()) {
        // Only a name already registered is passed on, so an unknown message type from another
        // program gives 0 and does not add a number of its own.
        if (registered == name) number = register_window_message(name);
    }
    XFree(name);
    return number;
}

void on_client_message(x_connection& c, window* target, const XClientMessageEvent& event) {
    if (event.message_type == c.wm_protocols) {
        if (static_cast<Atom>(event.data.l[0]) == c.wm_delete_window) {
            // Only asks for the close; the window is not destroyed here.
            post_window_event(target, plain_event(window_event_type::close));
        }
        return;
    }
    if (const unsigned number = registered_message_for(c, event.message_type)) {
        window_event registered = plain_event(window_event_type::registered);
        registered.registered = number;
        post_window_event(target, registered);
    }
}

// Turns one X event into the window event that the graphics host and the companion expect.
void translate_event(x_connection& c, XEvent& event) {
    // Handled before the window is looked up, because a change of the keyboard mapping belongs to
    // no window.
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        build_key_table(c);
        return;
    }
    window* target = find_window(c, event.xany.window);
    if (!target) return;
    switch (event.type) {
        case ConfigureNotify:
            on_configure(target, event.xconfigure);
            break;
        case MapNotify:
            if (target->focus_when_mapped) take_focus_now_mapped(c, target);
            fit_to_frame_in_tree(target);
            break;
        case ReparentNotify:
            // Going back to the root leaves the earlier parent recorded.
            if (event.xreparent.parent != RootWindow(c.display, target->screen))
                target->last_parent_not_root = event.xreparent.parent;
            break;
        case PropertyNotify:
            if (event.xproperty.atom == c.wm_state) on_state_change(c, target);
            if (event.xproperty.atom == c.net_frame_extents) fit_to_published_frame(target);
            break;
        case Expose:
            // The count says how many Expose events of the same series still follow, so a window
            // uncovered in several pieces gets one paint event, at the last piece.
            if (event.xexpose.count == 0) {
                post_window_event(target, plain_event(window_event_type::paint));
            }
            break;
        case ClientMessage:
            on_client_message(c, target, event.xclient);
            break;
        case KeyPress:
            post_key(c, target, event.xkey, true);
            break;
        case KeyRelease:
            post_key(c, target, event.xkey, false);
            break;
        case FocusOut:
            // Without this, a key let go while another window had the focus would look like a
            // repeat at its next press.
            c.keys_down.reset();  // releases elsewhere are not seen
            break;
        case MotionNotify:
            post_motion(target, event.xmotion);
            break;
        case ButtonPress:
            post_button(target, event.xbutton, true);
            break;
        case ButtonRelease:
            post_button(target, event.xbutton, false);
            break;
        default:
            break;
    }
}

}  // namespace

void pump_connection(void* context) {
    auto* c = static_cast<x_connection*>(context);
    // The loss is tested before each XPending, since handling the previous event may have been
    // what revealed it.
    while (!c->lost && XPending(c->display) > 0) {
        XEvent event;
        XNextEvent(c->display, &event);
        translate_event(*c, event);
    }
    if (c->lost) handle_connection_lost(*c);  // may free c
}

}  // namespace platform
