// The table from X key codes to Windows virtual-key codes, built once per
// connection from the server's keyboard mapping.
#include <X11/keysym.h>

#include "platform/x11_state.h"

namespace platform {
namespace {

// Fills the connection's table that post_key reads to turn an X key code into a Windows
// virtual-key code. build_key_table asks the server for the symbols on each key and passes one of
// them to virtual_key_for; translate_event runs it again whenever the keyboard mapping changes. A
// key without a counterpart keeps 0xFF, and post_key still posts it with that code.
constexpr unsigned char vk_unknown = 0xFF;

// The virtual-key code of one key sym; vk_unknown when Windows has none.
unsigned char virtual_key_for(KeySym sym) {
    // Both cases of a letter give the code of the capital, since a virtual key names the key and
    // not the character: c and C are both 0x43.
    if (sym >= XK_a && sym <= XK_z) return static_cast<unsigned char>('A' + (sym - XK_a));
    if (sym >= XK_A && sym <= XK_Z) return static_cast<unsigned char>('A' + (sym - XK_A));
    if (sym >= XK_0 && sym <= XK_9) return static_cast<unsigned char>('0' + (sym - XK_0));
    // The function keys run on without gaps in both sets: F10 is 0x70 + 9 = 0x79, the vk_f10 that
    // post_key tests for.
    if (sym >= XK_F1 && sym <= XK_F24) return static_cast<unsigned char>(0x70 + (sym - XK_F1));
    if (sym >= XK_KP_0 && sym <= XK_KP_9) return static_cast<unsigned char>(0x60 + (sym - XK_KP_0));
    switch (sym) {
        case XK_BackSpace:
            return 0x08;
        case XK_Tab:
        case XK_ISO_Left_Tab:
            return 0x09;
        case XK_Return:
        case XK_KP_Enter:
            return 0x0D;
        case XK_Shift_L:
        case XK_Shift_R:
            return 0x10;
        case XK_Control_L:
        case XK_Control_R:
            return 0x11;
        // AltGr counts as Alt here, so post_key treats it as a system key too.
        case XK_Alt_L:
        case XK_Alt_R:
        case XK_Meta_L:
        case XK_Meta_R:
        case XK_ISO_Level3_Shift:
            return 0x12;
        case XK_Pause:
            return 0x13;
        case XK_Caps_Lock:
            return 0x14;
        case XK_Escape:
            return 0x1B;
        case XK_space:
            return 0x20;
        // From here on the keypad's navigation symbols share the codes of the separate navigation
        // keys.
        case XK_Prior:
        case XK_KP_Prior:
            return 0x21;
        case XK_Next:
        case XK_KP_Next:
            return 0x22;
        case XK_End:
        case XK_KP_End:
            return 0x23;
        case XK_Home:
        case XK_KP_Home:
            return 0x24;
        case XK_Left:
        case XK_KP_Left:
            return 0x25;
        case XK_Up:
        case XK_KP_Up:
            return 0x26;
        case XK_Right:
        case XK_KP_Right:
            return 0x27;
        case XK_Down:
        case XK_KP_Down:
            return 0x28;
        case XK_Print:
            return 0x2C;
        case XK_Insert:
        case XK_KP_Insert:
            return 0x2D;
        case XK_Delete:
        case XK_KP_Delete:
            return 0x2E;
        case XK_Super_L:
            return 0x5B;
        case XK_Super_R:
            return 0x5C;
        case XK_Menu:
            return 0x5D;
        case XK_KP_Multiply:
            return 0x6A;
        case XK_KP_Add:
            return 0x6B;
        case XK_KP_Separator:
            return 0x6C;
        case XK_KP_Subtract:
            return 0x6D;
        case XK_KP_Decimal:
            return 0x6E;
        case XK_KP_Divide:
            return 0x6F;
        case XK_Num_Lock:
            return 0x90;
        case XK_Scroll_Lock:
            return 0x91;
        // Punctuation is matched by the symbol a key gives without Shift, so the result follows
        // the keyboard layout; a key whose symbol is not listed is unknown.
        case XK_semicolon:
            return 0xBA;
        case XK_equal:
            return 0xBB;
        case XK_comma:
            return 0xBC;
        case XK_minus:
            return 0xBD;
        case XK_period:
            return 0xBE;
        case XK_slash:
            return 0xBF;
        case XK_grave:
            return 0xC0;
        case XK_bracketleft:
            return 0xDB;
        case XK_backslash:
            return 0xDC;
        case XK_bracketright:
            return 0xDD;
        case XK_apostrophe:
            return 0xDE;
        case XK_less:
            return 0xE2;
        default:
            return vk_unknown;
    }
}

}  // namespace

void build_key_table(x_connection& connection) {
    // Done first, so that codes outside the server's range, and the whole table if the request
    // fails, read as unknown and not as leftovers of an earlier mapping.
    connection.virtual_keys.fill(vk_unknown);
    int min_code = 0;
    int max_code = 0;
    XDisplayKeycodes(connection.display, &min_code, &max_code);
    int per_code = 0;
    // Both ends are included: codes 8 to 255 make 248 keys.
    const int count = max_code - min_code + 1;
    KeySym* syms =
        XGetKeyboardMapping(connection.display, static_cast<KeyCode>(min_code), count, &per_code);
    if (!syms) return;
    for (int i = 0; i < count; ++i) {
        // The symbols lie in one flat array, per_code to a key: with 7 per key, the third key's
        // begin at index 14.
        const KeySym* key = syms + i * per_code;
        unsigned char vk = virtual_key_for(key[0]);
        // Keypad digits are the second level of the keypad's navigation keys.
        if (per_code > 1 && key[1] >= XK_KP_0 && key[1] <= XK_KP_9) vk = virtual_key_for(key[1]);
        // Stored under the key code itself, not its place in the reply: with a lowest code of 8,
        // the entry for i = 30 goes to 38.
        connection.virtual_keys[static_cast<std::size_t>(min_code + i) & 0xFF] = vk;
    }
    XFree(syms);
}

}  // namespace platform
