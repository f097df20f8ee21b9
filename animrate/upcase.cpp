#include "upcase.h"

#include <clocale>
#include <cstring>
#include <cwctype>
#include <langinfo.h>

namespace {

bool use_locale = false;

// Code page 437: the accented small letters 128 to 165 and their capitals.
// Plain vowels stand in where the code page has no capital of their own.
unsigned char cp437_upper(unsigned char c)
{
    switch (c) {
    case 0x82:
    case 0x88:
    case 0x89:
    case 0x8A:
        return 'E';
    case 0x83:
    case 0x85:
    case 0xA0:
        return 'A';
    case 0x8B:
    case 0x8C:
    case 0x8D:
    case 0xA1:
        return 'I';
    case 0x93:
    case 0x95:
    case 0xA2:
        return 'O';
    case 0x96:
    case 0x97:
    case 0xA3:
        return 'U';
    case 0x98:
        return 'Y';
    case 0x81:
        return 0x9A;
    case 0x84:
        return 0x8E;
    case 0x86:
        return 0x8F;
    case 0x87:
        return 0x80;
    case 0x91:
        return 0x92;
    case 0x94:
        return 0x99;
    case 0xA4:
        return 0xA5;
    default:
        return c;
    }
}

char32_t ascii_upper(char32_t c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

constexpr char32_t raw_byte_base = 0xDC00;

// Decodes one UTF-8 character at text[i]; sets len to the bytes it takes.
// Returns raw_byte_base + byte for a byte that does not start a valid one.
char32_t decode_utf8(std::string_view text, std::size_t i, std::size_t &len)
{
    unsigned char b = static_cast<unsigned char>(text[i]);
    len = 1;
    if (b < 0x80)
        return b;
    std::size_t need;
    char32_t cp;
    char32_t min;
    if (b >= 0xC2 && b <= 0xDF) {
        need = 1;
        cp = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        need = 2;
        cp = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        need = 3;
        cp = b & 0x07;
        min = 0x10000;
    } else
        return raw_byte_base + b;
    if (text.size() - i <= need)
        return raw_byte_base + b;
    for (std::size_t k = 1; k <= need; ++k) {
        unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80)
            return raw_byte_base + b;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and codes past Unicode are not characters.
    if (cp < min || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)
        return raw_byte_base + b;
    len = need + 1;
    return cp;
}

void encode_utf8(char32_t cp, std::string &out)
{
    if (cp >= raw_byte_base + 0x80 && cp <= raw_byte_base + 0xFF) {
        out += static_cast<char>(cp - raw_byte_base);
    } else if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

char32_t locale_upper(char32_t cp)
{
    if (cp < 0x80)
        return ascii_upper(cp);
    wint_t up = std::towupper(static_cast<wint_t>(cp));
    // A capital outside Unicode, or a mapping into a raw byte, would not survive encoding.
    if (up > 0x10FFFF || (up >= 0xD800 && up <= 0xDFFF))
        return cp;
    return static_cast<char32_t>(up);
}

} // namespace

void upcase_init()
{
    const char *set = nl_langinfo(CODESET);
    use_locale = set != nullptr && std::strcmp(set, "UTF-8") == 0;
}

bool upcase_uses_locale()
{
    return use_locale;
}

std::u32string upcase_units(std::string_view text)
{
    std::u32string units;
    units.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (!use_locale) {
            unsigned char b = static_cast<unsigned char>(text[i++]);
            units += static_cast<char32_t>(b < 0x80 ? ascii_upper(b) : cp437_upper(b));
            continue;
        }
        std::size_t len;
        char32_t cp = decode_utf8(text, i, len);
        i += len;
        units += (cp >= raw_byte_base && cp <= raw_byte_base + 0xFF) ? cp : locale_upper(cp);
    }
    return units;
}

std::string upcase(std::string_view text)
{
    std::u32string units = upcase_units(text);
    std::string out;
    out.reserve(text.size());
    for (char32_t u : units) {
        if (use_locale)
            encode_utf8(u, out);
        else
            out += static_cast<char>(u);
    }
    return out;
}
