#pragma once
// The end-of-game statistics screen (state 4): the statistics scene with the title, three tables
// of the eight player slots and a footer. RestartStatisticsScene is in ScreenServices.h.

// One framed table in the current font: a header with the caption (none when caption is null,
// then the quad covers the rows alone), then rowCount rows of the texts.
void DrawStatTable(int x, int y, int width, int rowHeight, int headerHeight, int rowCount, const char* caption,
                   const char* const* rows);
// The texts of one section's columns for the eight slots: names[8] and values[6][8]. Section 0
// lists units built, 1 units destroyed, 2 the resources.
struct StatSection {
  char names[8][64];
  char values[6][8][24];
};
void BuildStatSection(int section, StatSection* out);
