// Which Wayland compositors draw the window's frame themselves, told by the
// globals they offer: where one does, the native session is taken without a
// frame plugin.
#include "window_driver.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowDriver, CompositorsThatDrawFramesAreKnownByTheirOffer)
{
    const struct {
        const char *interface;
        bool draws;
    } cases[] = {
        {"zxdg_decoration_manager_v1", true},             // sway, KWin, most wlroots ones
        {"org_kde_kwin_server_decoration_manager", true}, // an older KWin, alone
        {"xdg_wm_base", false},
        {"wl_compositor", false},
        {"zxdg_decoration_manager_v2", false},
        {"", false},
    };
    for (auto &c : cases)
        EXPECT_EQ(draws_frames(c.interface), c.draws) << c.interface;
}

} // namespace
