#pragma once
// Lens flares: a row of additive sprites from the sun's point on the screen through its centre,
// weakened by terrain, objects and clouds in the way.
#include <cstdint>

#include "services/Vec3.h"

struct LensFlareElement {
  uint8_t texture;
  float size;      // half extent
  float position;  // 0 at the sun's point, 0.5 at the screen centre
  uint32_t colour; // 0xFFRRGGBB
};
constexpr int kLensFlareMax = 39;

void LoadLensFlares();
void ReleaseLensFlares();
void DrawLensFlares();
void DrawLensFlare(const Vec3* sunDir, float intensity);
void SetLensFlaresEnabled(int flag);
void UnpackRGB(uint32_t colour, int out[3]);

// Appends the elements of a definition text to the table (at most 39); the number now held.
int ParseLensFlareText(const char* text, LensFlareElement* table, int count);
int GetLensFlareCount();
const LensFlareElement* GetLensFlareTable();
// 1 - hits / 12 for the nine samples: the eight outer ones count 1, the centre (index 8) 4.
float LensFlareCover(const bool hits[9]);
