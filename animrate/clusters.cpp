/*
 * Tells whether a code point begins a new character from its break property and the state in the
 * ClusterCut, then updates that state, so code points must come in text order, each once.
 */
#include "clusters.h"

bool begins_cluster_by_rules(ClusterCut &cut, unsigned char props)
{
    using B = ClusterBreak;
    B b = static_cast<B>(props & ~pictographic_flag);
    bool pictograph = (props & pictographic_flag) != 0;
    B p = cut.prev;
    bool control_before = p == B::Control || p == B::CR || p == B::LF;
    bool control_here = b == B::Control || b == B::CR || b == B::LF;
    bool begins;
    // The first test that fits decides: CR LF must come before the control test, which would part
    // them.
    if (!cut.started)
        begins = true;
    else if (p == B::CR && b == B::LF)
        begins = false;
    else if (control_before || control_here)
        begins = true;
    else if (p == B::L && (b == B::L || b == B::V || b == B::LV || b == B::LVT))
        begins = false; // the jamo of one Hangul syllable
    else if ((p == B::LV || p == B::V) && (b == B::V || b == B::T))
        begins = false;
    else if ((p == B::LVT || p == B::T) && b == B::T)
        begins = false;
    else if (b == B::Extend || b == B::ZWJ || b == B::SpacingMark || p == B::Prepend)
        begins = false;
    else if (cut.emoji == ClusterCut::Joined && pictograph)
        begins = false;
    else if (p == B::RegionalIndicator && b == B::RegionalIndicator)
        begins = cut.regional_run % 2 == 0; // two make a flag
    else
        begins = true;

    // The tests above need the old state, so it changes only here. Pictograph, Extend, ZWJ leaves
    // Joined.
    if (pictograph)
        cut.emoji = ClusterCut::Pictograph;
    else if (cut.emoji == ClusterCut::Pictograph && b == B::ZWJ)
        cut.emoji = ClusterCut::Joined;
    else if (!(cut.emoji == ClusterCut::Pictograph && b == B::Extend))
        cut.emoji = ClusterCut::None;
    // Of four indicators in a row, the third finds a count of 2 and begins the second flag.
    cut.regional_run = b == B::RegionalIndicator ? cut.regional_run + 1 : 0;
    cut.prev = b;
    cut.started = true;
    return begins;
}
