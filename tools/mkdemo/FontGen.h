#pragma once
// Demo fonts rendered with FreeType from DejaVu: the bitmap fonts of "data\\layout\\fonts"
// (".inf" metrics + 8-bit ".tga" glyph images), the icon font "gfx" and the three textures of the
// built-in screen text. Returns the number of files written; a failure ends the program.
int GenerateFonts();
