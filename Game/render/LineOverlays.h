#pragma once
// Interface marks in the world: free and terrain-following lines, the selection box, range
// circles and firing arc, direction arrows and user paths, and two development overlays around
// the cursor's terrain point.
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
// The development overlays, each drawn only while its bit of the switch is on (all off at start):
// the box of the cell under the cursor with three height marks at the cursor point, and the
// cursor's tile and cell squares coloured by the tile's object count with a cross per object.
constexpr uint32_t kLineDebugCellBox = 1u << 0;
constexpr uint32_t kLineDebugTileObjects = 1u << 1;
void SetLineOverlayDebug(uint32_t bits);
uint32_t GetLineOverlayDebug();
void DrawDebugCellBox();
void DrawDebugTileObjects();
// The cell box goes through this line routine, which draws nothing until a developer plugs in
// one (DrawLine3D shows it); null puts the empty routine back.
using DebugLineRoutine = void (*)(const Vec3* a, const Vec3* b, uint32_t colourA, uint32_t colourB);
void SetDebugLineRoutine(DebugLineRoutine routine);
// The squares' colour for a tile holding `count` objects: green, yellow, orange, red for 3 or more.
uint32_t TileObjectCountColour(int count);

// Segments of an overlay circle: base + truncate(factor x radius), kept within 12..100.
int OverlaySegments(float base, float factor, float radius);
