#pragma once
// The bits of an entity's flag words, one name each. Bit 0x4 of the first word has no meaning.
#include <cstdint>

constexpr uint32_t kEntityFlagVisibleVisited = 1u << 0;   // in the terrain renderer's object set this frame
constexpr uint32_t kEntityFlagEmittersPlaced = 1u << 1;   // visited by this frame's emitter pass
constexpr uint32_t kEntityFlagMainHQ = 1u << 3;           // the tactical AI's preferred headquarters
constexpr uint32_t kEntityFlagThreat = 1u << 4;           // counted by attack estimates and exposure tests
constexpr uint32_t kEntityFlagPickVisited = 1u << 5;      // Grid::pick_object's visited mark
constexpr uint32_t kEntityFlagSelectable = 1u << 6;
constexpr uint32_t kEntityFlagAttackable = 1u << 7;       // buildings and units, until dying starts
constexpr uint32_t kEntityFlagTurnsToFire = 1u << 8;      // the whole body turns toward a target
constexpr uint32_t kEntityFlagRestartOnLoop = 1u << 9;    // restart node emitters when the animation loops
constexpr uint32_t kEntityFlagRestartOnLoopB = 1u << 10;  // the same for buildings, in the reduced state
constexpr uint32_t kEntityFlagAnimLooped = 1u << 11;      // set by the entity pass, used by the emitter pass
constexpr uint32_t kEntityFlagAnimates = 1u << 12;        // continuous animation, work animation, texture scroll
constexpr uint32_t kEntityFlagStopAnimAtCycleEnd = 1u << 13;
// Bits 14-15: where the grid keeps the entity.
constexpr int kEntityGridShift = 14;
constexpr uint32_t kEntityGridMask = 3u << kEntityGridShift;
enum { GRID_MODE_STATIC = 0, GRID_MODE_MOVING = 1, GRID_MODE_NONE = 2 };
constexpr uint32_t kEntityFlagDamagedThisTurn = 1u << 16;
constexpr uint32_t kEntityFlagDamagedLastTurn = 1u << 17;  // cleared when a move or attack starts
constexpr uint32_t kEntityFlagLowHealthWarned = 1u << 18;
constexpr uint32_t kEntityFlagLowEnergy = 1u << 19;
constexpr uint32_t kEntityFlagLocallyVisible = 1u << 20;  // seen, heard or on radar by the local side
constexpr uint32_t kEntityFlagHighlight = 1u << 21;       // set by the render pass, cleared by the frame driver
constexpr uint32_t kEntityFlagCarriedOver = 1u << 22;     // placed by the object loader from the last mission
constexpr uint32_t kEntityFlagDrawn = 1u << 23;           // in view and visible to the local side
constexpr uint32_t kEntityFlagVisibleBit24 = 1u << 24;    // cleared by every visibility test
constexpr uint32_t kEntityFlagUnitIsActive = 1u << 25;    // an action is in progress: no new commands
constexpr uint32_t kEntityFlagNetCreated = 1u << 26;
constexpr uint32_t kEntityFlagDeathSoundPlayed = 1u << 27;  // also an explosion's first-update sound
constexpr uint32_t kEntityFlagSwitchedOn = 1u << 28;
constexpr uint32_t kEntityFlagBuildingWork = 1u << 29;    // cleared by the economy pass before DoWork
constexpr uint32_t kEntityFlagInGroupOrder = 1u << 30;
constexpr uint32_t kEntityFlagSelfDestructed = 1u << 31;

// The second flag word.
constexpr uint32_t kEntityFlag2OtherIsle = 1u << 0;   // a local building on another isle
constexpr uint32_t kEntityFlag2ShotWarned = 1u << 1;  // the incoming-shot sound was played
