# Turns an 8 by 8 console font (PSF version 1, already decompressed) into a
# C++ source holding its 256 glyphs, so the viewer carries its font and
# reads nothing from disk for it. A CMake script, not a program of ours, so
# that a cross build makes the font on the build machine.
#
#   cmake -DFONT=FONT.psf -DOUT=OUT.cpp -P fontgen.cmake
set(glyphs 256)
set(height 8)
set(header 4)

function(fail why)
  message(FATAL_ERROR "${FONT}: ${why}")
endfunction()

if(NOT EXISTS "${FONT}" OR IS_DIRECTORY "${FONT}")
  fail("cannot open")
endif()
file(READ "${FONT}" psf HEX)
string(LENGTH "${psf}" digits)
math(EXPR size "${digits} / 2")
if(size LESS header OR NOT psf MATCHES "^3604")
  fail("not a PSF version 1 font (no 36 04 header)")
endif()
# Mode bit 0 would mean 512 glyphs; the viewer's text needs exactly 256.
string(SUBSTRING "${psf}" 4 2 mode)
math(EXPR mode "0x${mode} & 1")
if(mode)
  fail("font has 512 glyphs, 256 expected")
endif()
string(SUBSTRING "${psf}" 6 2 font_height)
if(NOT font_height STREQUAL "08")
  fail("glyph height is not 8")
endif()
math(EXPR needed "${header} + ${glyphs} * ${height}")
if(size LESS needed)
  fail("font is truncated")
endif()

# One glyph a line: "  {0x00, 0x18, ...},"
math(EXPR bytes "${glyphs} * ${height} * 2")
string(SUBSTRING "${psf}" 8 ${bytes} rows)
string(REGEX REPLACE "(..)(..)(..)(..)(..)(..)(..)(..)"
       "  {0x\\1, 0x\\2, 0x\\3, 0x\\4, 0x\\5, 0x\\6, 0x\\7, 0x\\8},\n" rows "${rows}")
file(WRITE "${OUT}" "// Generated at build time by cellview/fontgen.cmake; do not edit.\n"
                    "#include \"graphics.h\"\n\n"
                    "const unsigned char graphics_font[256][8] = {\n${rows}};\n")
