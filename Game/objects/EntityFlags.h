#pragma once
// The bits of an entity's flag word, one name each.
#include <cstdint>

constexpr uint32_t kEntityFlagVisibleVisited = 1u << 0;  // in the terrain renderer's object set this frame
constexpr uint32_t kEntityFlagEmittersPlaced = 1u << 1;   // visited by this frame's emitter pass
constexpr uint32_t kEntityFlagPickVisited = 1u << 5;
constexpr uint32_t kEntityFlagSelectable = 1u << 6;
constexpr uint32_t kEntityFlagAttackable = 1u << 7;
constexpr uint32_t kEntityFlagRestartOnLoop = 1u << 9;    // restart node emitters when the animation loops
constexpr uint32_t kEntityFlagRestartOnLoopB = 1u << 10;  // the same, for the buildings that set it
constexpr uint32_t kEntityFlagAnimLooped = 1u << 11;
constexpr uint32_t kEntityFlagAnimates = 1u << 12;
constexpr uint32_t kEntityFlagDamagedThisTurn = 1u << 16;
constexpr uint32_t kEntityFlagDamagedLastTurn = 1u << 17;
constexpr uint32_t kEntityFlagLocallyVisible = 1u << 20;  // seen, heard or on radar by the local side
constexpr uint32_t kEntityFlagHighlight = 1u << 21;      // set by the render pass, cleared by the frame driver
constexpr uint32_t kEntityFlagDrawn = 1u << 23;          // in view and visible to the local side
constexpr uint32_t kEntityFlagVisibleBit24 = 1u << 24;   // cleared by every visibility test
constexpr uint32_t kEntityFlagUnitIsActive = 1u << 25;    // unit_is_active: an action is in progress
constexpr uint32_t kEntityFlagSwitchedOn = 1u << 28;
// Bits 14-15: where the grid keeps the entity.
constexpr int kEntityGridShift = 14;
constexpr uint32_t kEntityGridMask = 3u << kEntityGridShift;
enum { GRID_MODE_STATIC = 0, GRID_MODE_MOVING = 1, GRID_MODE_NONE = 2 };

