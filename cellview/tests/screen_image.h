#pragma once
// Whole-screen pictures for the viewer's tests: the memory face read back,
// and expected pictures painted pixel by pixel, apart from the drawing calls.

#include "graphics_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

struct Image {
    std::vector<int> px = std::vector<int>(640 * 480, 0);
    int &at(int x, int y)
    {
        return px[y * 640 + x];
    }
    int at(int x, int y) const
    {
        return px[y * 640 + x];
    }
};

inline Image snapshot()
{
    Image img;
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            img.at(x, y) = getpixel(x, y);
    return img;
}

// Corners included, in either order.
inline void paint_box(Image &img, int x1, int y1, int x2, int y2, int colour)
{
    for (int y = std::min(y1, y2); y <= std::max(y1, y2); y++)
        for (int x = std::min(x1, x2); x <= std::max(x1, x2); x++)
            img.at(x, y) = colour;
}

inline void paint_outline(Image &img, int x1, int y1, int x2, int y2, int colour)
{
    paint_box(img, x1, y1, x2, y1, colour);
    paint_box(img, x1, y2, x2, y2, colour);
    paint_box(img, x1, y1, x1, y2, colour);
    paint_box(img, x2, y1, x2, y2, colour);
}

// Character k covers x + 8k to x + 8k + 7, rows y to y + 7; only its set
// pixels are painted.
inline void paint_text(Image &img, int x, int y, const char *text, int colour)
{
    for (int k = 0; text[k]; k++) {
        const unsigned char *glyph = graphics_font[static_cast<unsigned char>(text[k])];
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++)
                if (glyph[row] & (0x80 >> col))
                    img.at(x + 8 * k + col, y + row) = colour;
    }
}

// Names the first few pixels that differ.
inline ::testing::AssertionResult same_screen(const Image &expected, const Image &actual)
{
    int shown = 0, differ = 0;
    auto result = ::testing::AssertionFailure();
    for (int y = 0; y < 480; y++)
        for (int x = 0; x < 640; x++)
            if (expected.at(x, y) != actual.at(x, y)) {
                if (shown++ < 8)
                    result << "(" << x << ", " << y << ") is " << actual.at(x, y) << ", expected "
                           << expected.at(x, y) << "; ";
                differ++;
            }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    return result << differ << " pixels differ";
}
