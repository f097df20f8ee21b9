#include "upcase.h"

#include "unicode_data.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <unordered_map>

namespace {

bool single_byte = false; // each byte a character of the locale's own set
bool utf8_locale = false;

constexpr char32_t raw_byte_base = 0xDC00;
// Units for characters of more than one code point, past every code point.
constexpr char32_t cluster_base = 0x110000;

char32_t ascii_upper(char32_t c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

char32_t mapped(std::span<const CaseMapping> table, char32_t c)
{
    auto it = std::lower_bound(table.begin(), table.end(), c,
                               [](const CaseMapping &m, char32_t v) { return m.from < v; });
    return it != table.end() && it->from == c ? it->to : c;
}

char32_t upper_of(char32_t c)
{
    return c < 0x80 ? ascii_upper(c) : mapped(upper_mapping_table, c);
}

// The capital of the small letter: the same for every case form of a letter,
// also for those whose capital is not their upper-case mapping (capital
// sharp s, whose small letter has none).
char32_t case_key(char32_t c)
{
    return c < 0x80 ? ascii_upper(c) : upper_of(mapped(lower_mapping_table, c));
}

// The entry of a table of ranges that holds c, or nullptr.
template <typename Range> const Range *range_of(std::span<const Range> table, char32_t c)
{
    auto it = std::upper_bound(table.begin(), table.end(), c,
                               [](char32_t v, const Range &r) { return v < r.first; });
    if (it == table.begin() || c > (it - 1)->last)
        return nullptr;
    return &*(it - 1);
}

unsigned combining_class(char32_t c)
{
    const ClassRange *r = c < 0x300 ? nullptr : range_of(combining_class_table, c);
    return r == nullptr ? 0 : r->combining_class;
}

bool is_mark(char32_t c)
{
    return c >= 0x300 && range_of(mark_table, c) != nullptr;
}

// Hangul syllables decompose by rule into their leading consonant, vowel and
// trailing consonant (jamo L, V and T).
constexpr char32_t syllable_base = 0xAC00, syllable_count = 11172;
constexpr char32_t l_base = 0x1100, v_base = 0x1161, t_base = 0x11A7;
constexpr char32_t v_count = 21, t_count = 28;

void decompose(char32_t c, std::u32string &out)
{
    if (c >= syllable_base && c < syllable_base + syllable_count) {
        char32_t s = c - syllable_base;
        out += l_base + s / (v_count * t_count);
        out += v_base + (s % (v_count * t_count)) / t_count;
        if (s % t_count != 0)
            out += t_base + s % t_count;
        return;
    }
    if (c < 0xC0) { // nothing below decomposes: no table search for the common case
        out += c;
        return;
    }
    auto table = decomposition_table;
    auto it = std::lower_bound(table.begin(), table.end(), c,
                               [](const Decomposition &d, char32_t v) { return d.from < v; });
    if (it == table.end() || it->from != c) {
        out += c;
        return;
    }
    for (char32_t part : it->to)
        if (part != 0)
            out += part;
}

// Full canonical decomposition: marks that follow one character stand in
// the order of their combining classes, so that either form of a text gives one.
std::u32string decomposed(std::u32string_view text)
{
    std::u32string out;
    out.reserve(text.size() + 4);
    for (char32_t c : text)
        decompose(c, out);
    for (std::size_t i = 1; i < out.size(); ++i) {
        unsigned cc = combining_class(out[i]);
        for (std::size_t j = i; cc != 0 && j > 0 && combining_class(out[j - 1]) > cc; --j)
            std::swap(out[j - 1], out[j]);
    }
    return out;
}

bool in(char32_t c, char32_t first, char32_t last)
{
    return c >= first && c <= last;
}

// Whether c belongs to the character that prev is part of: marks, the
// joiner, skin tones, and the jamo of one decomposed Hangul syllable.
bool continues(char32_t prev, char32_t c)
{
    if (combining_class(c) != 0 || is_mark(c) || c == 0x200D || in(c, 0x1F3FB, 0x1F3FF))
        return true;
    bool prev_l = in(prev, 0x1100, 0x115F) || in(prev, 0xA960, 0xA97C);
    bool prev_v = in(prev, 0x1160, 0x11A7) || in(prev, 0xD7B0, 0xD7C6);
    bool prev_t = in(prev, 0x11A8, 0x11FF) || in(prev, 0xD7CB, 0xD7FB);
    bool v = in(c, 0x1160, 0x11A7) || in(c, 0xD7B0, 0xD7C6);
    bool t = in(c, 0x11A8, 0x11FF) || in(c, 0xD7CB, 0xD7FB);
    return (prev_l && (v || in(c, 0x1100, 0x115F))) || (prev_v && (v || t)) || (prev_t && t);
}

// One unit for a character of several code points, the same each time it occurs.
char32_t cluster_unit(const std::u32string &cluster)
{
    static std::unordered_map<std::u32string, char32_t> units;
    auto [it, fresh] = units.try_emplace(cluster, 0);
    if (fresh)
        it->second = cluster_base + static_cast<char32_t>(units.size() - 1);
    return it->second;
}

// The units of valid UTF-8 text, decoded: decomposed, case-keyed, and
// decomposed again, as a capital may have a decomposition of its own.
void append_units(std::u32string_view text, std::u32string &units)
{
    std::u32string upper = decomposed(text);
    for (char32_t &c : upper)
        c = case_key(c);
    std::u32string key = decomposed(upper);
    for (std::size_t i = 0; i < key.size();) {
        std::size_t end = i + 1;
        while (end < key.size() && continues(key[end - 1], key[end]))
            ++end;
        units += end == i + 1 ? key[i] : cluster_unit(key.substr(i, end - i));
        i = end;
    }
}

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

bool is_raw_byte(char32_t cp)
{
    return cp >= raw_byte_base + 0x80 && cp <= raw_byte_base + 0xFF;
}

void encode_utf8(char32_t cp, std::string &out)
{
    if (is_raw_byte(cp)) {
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

unsigned char locale_upper(char c)
{
    return static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
}

bool is_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

void upcase_init()
{
    const char *set = nl_langinfo(CODESET);
    std::string_view name = set != nullptr ? set : "";
    utf8_locale = name == "UTF-8";
    // The C and POSIX locales tell nothing of bytes from 128 up: names are UTF-8 there.
    bool ascii = name == "ANSI_X3.4-1968" || name == "ASCII" || name == "US-ASCII";
    single_byte = MB_CUR_MAX == 1 && !ascii;
}

bool locale_is_utf8()
{
    return utf8_locale;
}

std::u32string upcase_units(std::string_view text)
{
    std::u32string units;
    units.reserve(text.size());
    if (single_byte || is_ascii(text)) {
        for (char c : text)
            units += single_byte ? locale_upper(c) : ascii_upper(static_cast<unsigned char>(c));
        return units;
    }
    std::u32string run; // valid UTF-8, decoded
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len;
        char32_t cp = decode_utf8(text, i, len);
        i += len;
        if (!is_raw_byte(cp)) {
            run += cp;
            continue;
        }
        append_units(run, units);
        run.clear();
        units += cp;
    }
    append_units(run, units);
    return units;
}

std::string upcase(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (single_byte) {
            out += static_cast<char>(locale_upper(text[i++]));
            continue;
        }
        std::size_t len;
        char32_t cp = decode_utf8(text, i, len);
        i += len;
        encode_utf8(is_raw_byte(cp) ? cp : upper_of(cp), out);
    }
    return out;
}
