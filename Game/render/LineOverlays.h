#pragma once
// Interface marks in the world: free and terrain-following lines, the selection box, range
// circles and firing arc, direction arrows and user paths.
#include <cstdint>

#include "services/Vec3.h"

class Entity;
struct UserPath;

void DrawLine3D(const Vec3* a, const Vec3* b, uint32_t colourA, uint32_t colourB);
void DrawTerrainLine(float x0, float z0, float x1, float z1, uint32_t colour, uint32_t unused);
void DrawSelectionBox();
void DrawUnitRangeOverlays(const Entity* e);
void DrawDirectionArrows();
void DrawUserPaths();
void DrawUserPath(const UserPath* path, float spacing, float speed, uint8_t editing);
uint32_t HalveAlpha(uint32_t colour);

// The drawn colour of a line colour: bits 24-29 carry an alpha step s, alpha 4 s (64 for 0).
uint32_t LineColour(uint32_t colour);
// Segments of an overlay circle: base + truncate(factor x radius), kept within 12..100.
int OverlaySegments(float base, float factor, float radius);
