#pragma once
// The map editor's chooser data: thumbnails for a few templates and the work directory of the
// default tile set. Returns the files written, -1 on failure.
int GenerateEditorData();

// The thumbnails' colours (0xAARRGGBB) by template directory, for the picture tests.
struct DemoThumbnail {
  const char* dir;
  unsigned colour;
};
constexpr DemoThumbnail kDemoThumbnails[] = {
    {"data\\units\\demo_tank", 0xFFC04030u},
    {"data\\units\\buggy", 0xFF30A0C0u},
    {"data\\buildings\\demo_factory", 0xFFD0B020u},
    {"data\\buildings\\economy\\EconomyHQ", 0xFF40C060u},
    {"data\\objects\\tree01", 0xFF208040u},
};
// The tiles of "data\\tiles\\default\\tilesets.work".
constexpr DemoThumbnail kDemoWorkTiles[] = {
    {"grass_a", 0xFF4C8A36u}, {"Grass_b", 0xFF5A9A40u}, {"rock", 0xFF78736Eu},
    {"sand", 0xFFC8B882u},    {"mud", 0xFF644B2Du},     {"Snow", 0xFFF0F0F5u},
};
