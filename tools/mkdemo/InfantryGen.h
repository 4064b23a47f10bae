#pragma once
// The demo soldier: a jointed figure (hips, torso, head, arms, legs, rifle) and its animation set.
#include <string>

#include "render/MeshMaterial.h"

namespace mkdemo {
struct ModelWriter;

// Frame counts of the animation set; the run cycle's feet strike at frames 4 and 12.
constexpr int kInfantryIdleFrames = 25;
constexpr int kInfantrySpecialIdleFrames = 30;
constexpr int kInfantryFireFrames = 12;
constexpr int kInfantryRunFrames = 16;
constexpr int kInfantryDieFrames = 20;

// Into w.dir: the part meshes, the standing model "<base>.ani" and "<base>_nude1..3.ani",
// "<base>_fire1..3.ani" (rifle level, raised, steep), "<base>_run.ani" and "<base>_die.ani" (the
// figure falls on its back and lies on the ground). width across the facing, height upright.
bool WriteInfantryModels(ModelWriter& w, const std::string& base, float width, float height,
                         const MeshMaterial& body, const MeshMaterial& dark);
}  // namespace mkdemo
