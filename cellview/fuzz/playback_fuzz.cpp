// Arbitrary recordings and key scripts played on the memory face.
//
// Input: byte 0 gives the number of scripted keys (0 to 8); then two bytes
// a key, its code and its polls (0 to 3); the rest is the recording, cut at
// three frames. Every run ends: each frame past the first needs a poll or
// a key, and an empty script finishes at the next look.
#include "graphics_testing.h"
#include "playback.h"
#include "title.h"
#include "../tests/recording.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

const size_t MAX_RECORDING = 3 * 10000 + 10;

struct Area {
    int left, top, right, bottom;
};
// Playback draws only inside the picture border, the number area and the
// prompt line.
const Area AREAS[] = {{98, 178, 303, 383}, {420, 180, 480, 190}, {127, 414, 500, 424}};

bool inside(int x, int y)
{
    for (const Area &a : AREAS)
        if (x >= a.left && x <= a.right && y >= a.top && y <= a.bottom)
            return true;
    return false;
}

// The pixels in a band two wide around those areas: the title screen must
// stay there as it was. (Checking the whole screen would slow each run.)
std::vector<std::pair<int, int>> band()
{
    std::vector<std::pair<int, int>> pixels;
    for (const Area &a : AREAS)
        for (int y = a.top - 2; y <= a.bottom + 2; y++)
            for (int x = a.left - 2; x <= a.right + 2; x++)
                if (!inside(x, y))
                    pixels.push_back({x, y});
    return pixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    size_t keys = data[0] % 9;
    size_t at = 1;
    graphics_use_memory();
    for (size_t k = 0; k < keys && at + 1 < size; k++, at += 2)
        graphics_script_key(data[at], data[at + 1] % 4);
    if (!first_screen())
        __builtin_trap();
    static const std::vector<std::pair<int, int>> around = band();
    std::vector<int> title;
    for (auto [x, y] : around)
        title.push_back(getpixel(x, y));

    size_t length = size - at < MAX_RECORDING ? size - at : MAX_RECORDING;
    int recording = recording_of(data + at, length);
    if (recording < 0)
        __builtin_trap();
    play(recording, 0);
    close(recording);
    closegraph();

    for (size_t k = 0; k < around.size(); k++)
        if (getpixel(around[k].first, around[k].second) != title[k])
            __builtin_trap();
    return 0;
}
