/*
 * Matches directory entry names against patterns, holding each directory's listing in a cache the
 * caller owns. The first request for a directory reads it whole, storing every name beside its
 * upcased form, and later requests reuse that listing, a failed read included. A pattern
 * containing * or ? is tried against each name in turn, while a plain one goes through a hash
 * index built on first need. Patterns are compared as given, so they must already be in upcased
 * form.
 */
#include "search.h"

#include "upcase.h"

#include <dirent.h>

namespace {

bool continues_at(std::u32string_view units, std::size_t i)
{
    return i < units.size() && (units[i] & unit_continues) != 0;
}

// Whether the character at p is the wildcard w, alone, with no mark of its own.
bool is_wildcard(std::u32string_view pattern, std::size_t p, char32_t w)
{
    return p < pattern.size() && pattern[p] == w && !continues_at(pattern, p + 1);
}

// Whether the characters that begin at i of a and j of b are one.
bool same_character(std::u32string_view a, std::size_t i, std::u32string_view b, std::size_t j)
{
    if (a[i] != b[j])
        return false;
    // The loop stops as soon as either character ends, so the return below must reject one that
    // merely begins the other.
    for (++i, ++j; continues_at(a, i) && continues_at(b, j); ++i, ++j)
        if (a[i] != b[j])
            return false;
    return !continues_at(a, i) && !continues_at(b, j);
}

} // namespace

bool wildcard_match(std::u32string_view pattern, std::u32string_view name)
{
    // Greedy with a return to the last star: linear in practice, never
    // exponential. Both move a whole character at a time.
    std::size_t p = 0, n = 0;
    std::size_t star = std::u32string_view::npos, resume = 0;
    while (n < name.size()) {
        // Tested before the literal comparison, since a name may itself contain *: with "*b"
        // against "*ab", pairing the two stars as literals would leave no star to return to.
        if (is_wildcard(pattern, p, U'*')) {
            star = p++;
            resume = n;
        } else if (p < pattern.size() &&
                   (is_wildcard(pattern, p, U'?') || same_character(pattern, p, name, n))) {
            p = character_end(pattern, p);
            n = character_end(name, n);
        } else if (star != std::u32string_view::npos) {
            // The last star takes one more character and the rest is retried. For "*ab" against
            // "aab", b fails at n = 1, so resume becomes 1 and "ab" then matches to the end.
            p = star + 1;
            n = resume = character_end(name, resume);
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "a*" fits "a".
    while (is_wildcard(pattern, p, U'*'))
        ++p;
    return p == pattern.size();
}

namespace {

EntryType type_of_entry(unsigned char d_type)
{
    switch (d_type) {
    case DT_REG:
        return EntryType::Regular;
    case DT_DIR:
        return EntryType::Directory;
    case DT_FIFO:
        return EntryType::Fifo;
    case DT_CHR:
    case DT_BLK:
        return EntryType::Device;
    case DT_SOCK:
        return EntryType::Socket;
    case DT_LNK:
        return EntryType::Link;
    // Includes DT_UNKNOWN, which some file systems give for every entry.
    default:
        return EntryType::Unknown;
    }
}

void read_listing(const std::string &dir, Listing &listing)
{
    DIR *d = opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr)
        return;
    listing.readable = true;
    while (dirent *e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        listing.names.push_back(
            DirName{std::string(name), upcase_units(name), type_of_entry(e->d_type)});
    }
    closedir(d);
}

void index_listing(Listing &listing)
{
    listing.by_upper.reserve(listing.names.size());
    for (std::size_t i = 0; i < listing.names.size(); ++i)
        listing.by_upper.emplace(listing.names[i].upper, i);
}

bool has_wildcard(const std::u32string &pattern)
{
    // A marked * or ? also counts here; that only costs a scan, as wildcard_match compares it
    // literally.
    return pattern.find_first_of(U"*?") != std::u32string::npos;
}

} // namespace

bool find_matches(DirCache &cache, const std::string &dir, const std::u32string &pattern,
                  std::vector<DirMatch> &out)
{
    // The key is the path's spelling, so "" and "." are read separately.
    auto [it, fresh] = cache.try_emplace(dir);
    Listing &listing = it->second;
    if (fresh)
        read_listing(dir, listing);
    if (!listing.readable)
        return false;
    if (has_wildcard(pattern)) {
        for (const DirName &n : listing.names)
            if (wildcard_match(pattern, n.upper))
                out.push_back(DirMatch{n.name, n.type});
        return true;
    }
    // Thousands of plain names from an expanded pattern: a lookup each, not a scan.
    if (listing.by_upper.empty())
        index_listing(listing);
    auto [first, last] = listing.by_upper.equal_range(pattern);
    for (auto m = first; m != last; ++m)
        out.push_back(DirMatch{listing.names[m->second].name, listing.names[m->second].type});
    return true;
}
