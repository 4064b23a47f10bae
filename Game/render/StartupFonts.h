#pragma once
// The font slots that start-up fills: 5 glyph pages of 256, selected, preloaded with the 224
// characters from code 32 on.
void ClearFontSlots();
// False, with a log line, when the font cannot be loaded.
bool LoadStartupFont(int slot, const char* name);
void FreeStartupFonts();
