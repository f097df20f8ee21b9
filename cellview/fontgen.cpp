// Build-time tool: turns an 8 by 8 console font (PSF version 1, already
// decompressed) into a C++ source holding its 256 glyphs, so the viewer
// carries its font and reads nothing from disk for it.
//
//   cellview_fontgen FONT.psf OUT.cpp
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const int GLYPHS = 256;
const int HEIGHT = 8;
const int HEADER = 4;

void fail(const char *path, const char *why)
{
    std::fprintf(stderr, "cellview_fontgen: %s: %s\n", path, why);
    std::exit(1);
}

std::vector<unsigned char> read_all(const char *path)
{
    std::FILE *in = std::fopen(path, "rb");
    if (!in)
        fail(path, "cannot open");
    std::vector<unsigned char> data;
    int c;
    while ((c = std::fgetc(in)) != EOF)
        data.push_back(static_cast<unsigned char>(c));
    bool bad = std::ferror(in);
    std::fclose(in);
    if (bad)
        fail(path, "read error");
    return data;
}

// Mode bit 0 would mean 512 glyphs; the viewer's text needs exactly 256.
void check_header(const char *path, const std::vector<unsigned char> &psf)
{
    if (psf.size() < HEADER || psf[0] != 0x36 || psf[1] != 0x04)
        fail(path, "not a PSF version 1 font (no 36 04 header)");
    if (psf[2] & 0x01)
        fail(path, "font has 512 glyphs, 256 expected");
    if (psf[3] != HEIGHT)
        fail(path, "glyph height is not 8");
    if (psf.size() < HEADER + GLYPHS * HEIGHT)
        fail(path, "font is truncated");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: cellview_fontgen FONT.psf OUT.cpp\n");
        return 2;
    }
    std::vector<unsigned char> psf = read_all(argv[1]);
    check_header(argv[1], psf);

    std::FILE *out = std::fopen(argv[2], "w");
    if (!out)
        fail(argv[2], "cannot create");
    std::fprintf(out, "// Generated at build time by cellview_fontgen; do not edit.\n");
    std::fprintf(out, "#include \"graphics.h\"\n\n");
    std::fprintf(out, "const unsigned char graphics_font[256][8] = {\n");
    for (int g = 0; g < GLYPHS; g++) {
        std::fprintf(out, "  {");
        for (int row = 0; row < HEIGHT; row++)
            std::fprintf(out, "0x%02x%s", psf[HEADER + g * HEIGHT + row],
                         row + 1 < HEIGHT ? ", " : "");
        std::fprintf(out, "},\n");
    }
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0)
        fail(argv[2], "write error");
    return 0;
}
