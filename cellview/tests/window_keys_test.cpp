// The window's key presses as the viewer counts them, SDL's key and text
// in hand: what a press types where that names it, a code of its own where
// it types nothing, and no key for a modifier alone or the repeat.
#include "window_keys.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowKeys, APressCountsAsTheKeyItTypes)
{
    const struct {
        const char *name;
        SDL_Keycode sym;
        Uint16 mod;
        bool repeat;
        const char *text; // sent with the press, or none
        int key;
    } cases[] = {
        {"s", SDLK_s, KMOD_NONE, false, "s", 's'},
        {"Shift+s", SDLK_s, KMOD_LSHIFT, false, "S", 'S'},
        {"Caps Lock s", SDLK_s, KMOD_CAPS, false, "S", 'S'},
        {"the key that types s on Dvorak", SDLK_o, KMOD_NONE, false, "s", 's'},
        {"u with diaeresis (German)", 0xfc, KMOD_NONE, false, "\xc3\xbc", 0},
        {"Cyrillic a (Russian)", SDLK_f, KMOD_NONE, false, "\xd0\xb0", 0},
        {"AltGr+q, @ on German", SDLK_q, KMOD_RALT, false, "@", '@'},
        {"Return", SDLK_RETURN, KMOD_NONE, false, nullptr, '\r'},
        {"Enter on the keypad", SDLK_KP_ENTER, KMOD_NUM, false, nullptr, '\r'},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, false, nullptr, 27},
        {"Backspace", SDLK_BACKSPACE, KMOD_NONE, false, nullptr, 8},
        {"Tab", SDLK_TAB, KMOD_NONE, false, nullptr, '\t'},
        {"Delete", SDLK_DELETE, KMOD_NONE, false, nullptr, 127},
        {"Right", SDLK_RIGHT, KMOD_NONE, false, nullptr, 0},
        {"F1", SDLK_F1, KMOD_NONE, false, nullptr, 0},
        {"Ctrl+s", SDLK_s, KMOD_LCTRL, false, nullptr, 's' & 0x1f},
        {"Ctrl+s with its text", SDLK_s, KMOD_RCTRL, false, "s", 's' & 0x1f},
        {"Alt+s", SDLK_s, KMOD_LALT, false, "s", 0},
        {"Super+s", SDLK_s, KMOD_LGUI, false, "s", 0},
        {"Shift alone", SDLK_LSHIFT, KMOD_LSHIFT, false, nullptr, NO_KEY},
        {"Ctrl alone", SDLK_LCTRL, KMOD_LCTRL, false, nullptr, NO_KEY},
        {"Alt alone", SDLK_LALT, KMOD_LALT, false, nullptr, NO_KEY},
        {"AltGr alone", SDLK_MODE, KMOD_MODE, false, nullptr, NO_KEY},
        {"Super alone", SDLK_RGUI, KMOD_RGUI, false, nullptr, NO_KEY},
        {"Caps Lock alone", SDLK_CAPSLOCK, KMOD_NONE, false, nullptr, NO_KEY},
        {"Num Lock alone", SDLK_NUMLOCKCLEAR, KMOD_NONE, false, nullptr, NO_KEY},
        {"s held: the repeat", SDLK_s, KMOD_NONE, true, "s", NO_KEY},
        {"space held: the repeat", SDLK_SPACE, KMOD_NONE, true, " ", NO_KEY},
    };
    for (auto &c : cases) {
        SDL_Keysym k{};
        k.sym = c.sym;
        k.mod = c.mod;
        EXPECT_EQ(key_of_press(k, c.repeat, c.text), c.key) << c.name;
    }
}

TEST(WindowKeys, ATextWithNoPressIsOneKey)
{
    EXPECT_EQ(key_of_text("s"), 's');
    EXPECT_EQ(key_of_text("\xc3\xa9"), 0); // e acute, from an input method
    EXPECT_EQ(key_of_text(""), NO_KEY);
}

} // namespace
