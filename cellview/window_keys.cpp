#include "window_keys.h"

namespace {

bool is_modifier(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE:
        return true;
    default:
        return false;
    }
}

// Whether the text SDL sends with this key press names the key.
bool text_names_key(const SDL_Keysym &k)
{
    return !(k.mod & (KMOD_CTRL | KMOD_LALT | KMOD_GUI));
}

// The code of a key press that gives no text.
int key_code(const SDL_Keysym &k)
{
    if (k.sym >= 0x20 && k.sym < 0x7f && (k.mod & KMOD_CTRL))
        return k.sym & 0x1f;
    switch (k.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return '\r';
    case SDLK_ESCAPE:
        return 27;
    case SDLK_BACKSPACE:
        return 8;
    case SDLK_TAB:
        return '\t';
    case SDLK_DELETE:
        return 127;
    default:
        return 0;
    }
}

// The key a text names: its character where that is ASCII, else 0.
int text_code(const char *text)
{
    unsigned char c = static_cast<unsigned char>(text[0]);
    return c < 0x80 ? c : 0;
}

} // namespace

int key_of_press(const SDL_Keysym &key, bool repeat, const char *text)
{
    if (repeat || is_modifier(key.sym))
        return NO_KEY;
    if (text && text_names_key(key))
        return text_code(text);
    return key_code(key);
}

int key_of_text(const char *text)
{
    return text[0] ? text_code(text) : NO_KEY;
}
