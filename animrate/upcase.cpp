#include "upcase.h"

#include "clusters.h"
#include "unicode_data.h"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <span>
#include <vector>

namespace {

bool single_byte = false; // each byte a character of the locale's own set
bool utf8_locale = false;

constexpr char32_t raw_byte_base = 0xDC00;

char32_t ascii_upper(char32_t c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

// Simple case folding of ASCII: to the small letter.
char32_t ascii_fold(char32_t c)
{
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

char32_t upper_of(char32_t c)
{
    if (c < 0x80)
        return ascii_upper(c);
    auto table = upper_mapping_table;
    auto it = std::lower_bound(table.begin(), table.end(), c,
                               [](const CaseMapping &m, char32_t v) { return m.from < v; });
    return it != table.end() && it->from == c ? it->to : c;
}

// A code point of the text being keyed, with its properties.
struct Coded {
    char32_t c;
    const CharProps *props;
};

// A byte that is not UTF-8 is a character of its own, cut from both neighbours.
const CharProps raw_byte_props = {0, 0, 0, 0, static_cast<unsigned char>(ClusterBreak::Control)};

// Hangul syllables decompose by rule into their leading consonant, vowel and
// trailing consonant (jamo L, V and T).
constexpr char32_t syllable_base = 0xAC00, syllable_count = 11172;
constexpr char32_t l_base = 0x1100, v_base = 0x1161, t_base = 0x11A7;
constexpr char32_t v_count = 21, t_count = 28;

// Puts c at out and moves out past it.
void put(Coded *&out, char32_t c)
{
    *out++ = Coded{c, &props_of(c)};
}

// The most code points that one decomposes into (a Hangul syllable takes 3).
constexpr std::size_t longest_decomposition = 4;

// Puts the full canonical decomposition of c at out, and moves out past it.
void decompose(char32_t c, Coded *&out)
{
    const CharProps &p = props_of(c);
    if (p.decomposition_length != 0) {
        const char32_t *part = decomposition_parts + p.decomposition;
        for (unsigned k = 0; k < p.decomposition_length; ++k)
            put(out, part[k]);
    } else if (c >= syllable_base && c < syllable_base + syllable_count) {
        char32_t s = c - syllable_base;
        put(out, l_base + s / (v_count * t_count));
        put(out, v_base + (s % (v_count * t_count)) / t_count);
        if (s % t_count != 0)
            put(out, t_base + s % t_count);
    } else {
        *out++ = Coded{c, &p};
    }
}

// Marks that follow one character stand in the order of their combining
// classes (a stable sort), so that either form of a text gives one order.
void put_in_canonical_order(std::span<Coded> text)
{
    for (std::size_t i = 1; i < text.size(); ++i) {
        unsigned cc = text[i].props->combining_class;
        for (std::size_t j = i; cc != 0 && j > 0 && text[j - 1].props->combining_class > cc; --j)
            std::swap(text[j - 1], text[j]);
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

unsigned char locale_upper(char c)
{
    return static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c)));
}

// ASCII in which each byte is a character of its own (a CR and LF make one).
bool is_plain_ascii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; });
}

} // namespace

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
    if (single_byte) {
        for (char c : text)
            units += locale_upper(c);
        return units;
    }
    if (is_plain_ascii(text)) {
        for (char c : text)
            units += ascii_fold(static_cast<unsigned char>(c));
        return units;
    }
    // Kept from name to name: no allocation each time.
    static std::vector<Coded> coded;
    if (coded.size() < text.size() * longest_decomposition)
        coded.resize(text.size() * longest_decomposition);
    Coded *end = coded.data();
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            put(end, static_cast<unsigned char>(text[i++]));
            continue;
        }
        std::size_t len;
        char32_t cp = decode_utf8(text, i, len);
        i += len;
        if (is_raw_byte(cp))
            *end++ = Coded{cp, &raw_byte_props};
        else
            decompose(cp, end);
    }
    std::span<Coded> decoded(coded.data(), end);
    put_in_canonical_order(decoded);
    units.resize(decoded.size());
    ClusterCut cut;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const CharProps &p = *decoded[i].props;
        char32_t unit = static_cast<char32_t>(static_cast<int>(decoded[i].c) + p.fold_delta);
        units[i] = begins_cluster(cut, p.cluster_break) ? unit : unit | unit_continues;
    }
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
