// Arbitrary bytes as a name and as a pattern, in the comparison form.
//
// Input: the bytes up to the first NUL are the pattern, the rest the name.
// Every text must give units that start with a character and fall into
// whole characters; a name without wildcards must fit itself, and * must
// fit every name; and the extension test must not fail on any pattern.
#include "search.h"
#include "scan.h"
#include "upcase.h"

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void check_units(const std::u32string &units)
{
    if (!units.empty() && (units[0] & unit_continues) != 0)
        std::abort();
    for (std::size_t i = 0; i < units.size();) {
        std::size_t end = character_end(units, i);
        if (end <= i || end > units.size())
            std::abort();
        i = end;
    }
}

bool has_wildcard(const std::string &text)
{
    return text.find_first_of("*?") != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static bool ready = [] {
        std::setlocale(LC_ALL, "C.UTF-8");
        upcase_init();
        return true;
    }();
    (void)ready;
    std::string input(reinterpret_cast<const char *>(data), size);
    std::size_t nul = input.find('\0');
    std::string pattern = input.substr(0, nul);
    std::string name = nul == std::string::npos ? input : input.substr(nul + 1);
    std::u32string p = upcase_units(pattern), n = upcase_units(name);
    check_units(p);
    check_units(n);
    if (!has_wildcard(name) && !wildcard_match(n, n))
        std::abort();
    if (!wildcard_match(upcase_units("*"), n))
        std::abort();
    wildcard_match(p, n);
    extension_ok(pattern);
    return 0;
}
