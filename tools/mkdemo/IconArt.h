#pragma once
// The pictures of the HUD's icon cells: each unit and building shows the silhouette of its demo
// model under a short label, each command and panel icon a glyph, each technology its label in a
// diamond, so that a person tells them apart on the panels.
#include <cstdint>
#include <string>

namespace mkdemo {

// The label of icon table entry `index` (item id 0x2000000 + index); empty when the entry shows
// nothing of its own (or shows only a glyph).
std::string TableIconLabel(int index);
// Whether the entry stands for a unit, building, command, panel icon or technology.
bool TableIconHasSubject(int index);
// Pixel (x, y) of a size x size cell showing the entry; 0 where the cell's fill shows.
uint32_t TableIconPixel(int index, int size, int x, int y);
// Pixel (x, y) of a size x size cell of command-bar button n (the "buttons" sheet); 0 where the
// fill shows.
uint32_t BarIconPixel(int n, int size, int x, int y);

}  // namespace mkdemo
