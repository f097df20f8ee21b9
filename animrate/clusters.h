// Where text breaks into characters as a reader sees them: the extended
// grapheme clusters of Unicode's text segmentation, told code point by code
// point from the grapheme cluster break property and Extended_Pictographic.
#pragma once

#include "unicode_data.h"

// What the rules need to know of the text before the next code point.
struct ClusterCut {
    bool started = false;
    ClusterBreak prev = ClusterBreak::Other;
    // An Extended_Pictographic character and Extend marks so far, then a
    // joiner: an emoji sequence that the next pictograph continues.
    enum { None, Pictograph, Joined } emoji = None;
    unsigned regional_run = 0; // regional indicators just before, for flags
};

// The rules, one by one, for what the common case below does not settle.
bool begins_cluster_by_rules(ClusterCut &cut, unsigned char props);

// Whether a new character begins at a code point of these break properties
// (CharProps::cluster_break), the code points before it having been given.
inline bool begins_cluster(ClusterCut &cut, unsigned char props)
{
    if (props != 0 || !cut.started || cut.prev == ClusterBreak::Prepend)
        return begins_cluster_by_rules(cut, props);
    // Most letters: no rule keeps them with what comes before.
    cut.prev = ClusterBreak::Other;
    cut.emoji = ClusterCut::None;
    cut.regional_run = 0;
    return true;
}
