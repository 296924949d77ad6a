// The glyphs of the PC's DOS character set, for showing bytes on a terminal.
#pragma once

#include <string_view>

// The UTF-8 text of the glyph that the byte shows as on the PC's screen.
std::string_view glyphOf(unsigned char byte);
