/*
 * Keeps a junction's connection word and draws a pipe from its centre toward each neighbour whose
 * direction bit is set. SetConnections turns a word into facing, flags and solidity and marks the
 * cached colours stale; the next Render has BuildPipe lay out the segments and refill that cache.
 * Centres with the solid bit also show a model, the others are bare pipe. The low eight bits of
 * the word are directions, the higher ones concern adaptors and solidity. In a network game the
 * word and the solid flag travel in a save line of their own.
 */
#include "buildings/BTubeCenter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/EngineServices.h"
#include "net/GameServer.h"
#include "render/ConstAnim.h"
#include "render/Cr2D.h"
#include "render/CrTextureCache.h"
#include "render/CrTransform.h"
#include "render/CrVertexBuffer.h"
#include "render/MapEnvironment.h"
#include "services/DefBlock.h"
#include "services/StrFormat.h"

namespace {

// Direction bits in the order of the colour cache's segment slots.
constexpr uint8_t kSlotBits[8] = {0x01, 0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02};
constexpr int kSlotDx[8] = {8, 8, 0, -8, -8, -8, 0, 8};
constexpr int kSlotDz[8] = {0, 8, 8, 8, 0, -8, -8, -8};

// The pipe's cross-section: horizontal and vertical offsets and the texture's u.
constexpr float kProfileH[6] = {0.0f, 2.0f, 2.0f, 0.0f, -2.0f, -2.0f};
constexpr float kProfileV[6] = {2.0f, 0.8f, -0.8f, -2.0f, -0.8f, 0.8f};
// u runs up to 1 at the bottom point and back down the other side, so the face joining the last
// point to the first has no texture seam.
constexpr float kProfileU[6] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f, 2.0f / 3.0f, 1.0f / 3.0f};
constexpr float kPipeLift = 16.0f;

// True for two opposite directions and nothing else: 0x11 is 0x01 and 0x10, whose offsets are (8,
// 0) and (-8, 0).
bool IsStraightPair(uint32_t low) { return low == 0x11 || low == 0x22 || low == 0x44 || low == 0x88; }

uint32_t FadeAt(float x, float y, float z) {
  const float dx = x - crCameraPos.x, dy = y - crCameraPos.y, dz = z - crCameraPos.z;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  // Written as a negated test so that a distance that is not a number also gives 0 and never
  // reaches the table index.
  if (!(d <= crFadeRange)) return 0;
  const int index = std::clamp(static_cast<int>(d * crFadeScale), 0, 255);
  return crFadeTable[index];
}

uint32_t LitColour(float nx, float ny, float nz) {
  const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (length > 0.0f) nx /= length, ny /= length, nz /= length;
  const MapEnvironment& env = theMapEnvironment();
  const float strength = (env.sun_light[0] + env.sun_light[1] + env.sun_light[2]) / 3.0f;
  const float light = (nx * env.sun_dir.x + ny * env.sun_dir.y + nz * env.sun_dir.z) * strength;
  static const uint32_t kBase[3] = {96, 96, 128}, kAdd[3] = {255, 255, 255};
  uint32_t rgb[3];
  crColorAddScaled(rgb, kBase, kAdd, light);
  return 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
}

}  // namespace

BTubeCenter::BTubeCenter() {
  SetSelectable(false);
  flags |= kBuildingNoTubeConnect;
}

bool BTubeCenter::IsSolid(const Entity* e) {
  const auto* t = dynamic_cast<const BTubeCenter*>(e);
  return t && t->IsSolid();
}

// Expects a single direction bit. 0x01, zero and combinations of bits all give facing 0.
int BTubeCenter::AdaptorFacing(uint32_t bit) {
  switch (bit) {
    case 0x02: return 1;
    case 0x04: return 2;
    case 0x08: return 3;
    case 0x10: return 4;
    case 0x20: return 5;
    case 0x40: return 6;
    case 0x80: return 7;
    default: return 0;
  }
}

void BTubeCenter::DirectionOffset(int bit, int* dx, int* dz) {
  *dx = *dz = 0;
  for (int slot = 0; slot < 8; ++slot)
    if (kSlotBits[slot] == bit) {
      *dx = kSlotDx[slot];
      *dz = kSlotDz[slot];
    }
}

// Examples for a centre that is not yet solid: 0x11 is a straight run and stays bare pipe, 0x05 is
// a bend and becomes solid, 0x01 is a dead end and becomes solid too, and 0x0200 has an adaptor
// with facing 1. The solid field is only ever set here, so a centre that was solid once stays
// solid when a later word is straight.
void BTubeCenter::SetConnections(uint32_t word) {
  props.flags &= ~kEntityFlagAttackable;
  connections = word;
  if (word & ~0xFFu) {
    // Every bit above the directions counts here, bits 30/31 too: their facing is 0.
    SetDirection(AdaptorFacing(word >> 8), true);
    connections |= kAdaptorBit;
    solid = 1;
    props.flags |= kEntityFlagAttackable;
  } else {
    SetDirection(0, true);
    const uint32_t low = word & 0xFFu;
    if (low != 0 && !IsStraightPair(low)) {
      connections |= kSolidBit;
      solid = 1;
      props.flags |= kEntityFlagAttackable;
    }
  }
  if (solid) {
    props.flags |= kEntityFlagAttackable;
    connections |= kSolidBit;
  }
  // The cached colours belong to the segments of the old word; without this, BuildPipe would use
  // unfilled entries for a new direction.
  colour_flags &= ~kColoursValid;
}

// Replaces the eight direction bits and keeps the higher ones, going through SetConnections so
// that facing, flags and colours follow.
void BTubeCenter::SetDirectionBits(int bits) {
  SetConnections((connections & ~0xFFu) | (static_cast<uint32_t>(bits) & 0xFFu) | kSolidBit);
}

int BTubeCenter::InitModel() {
  // A word read by LoadCommand must survive the model setup, so only a centre without one starts
  // unconnected.
  if (!loaded_from_save) SetConnections(0);
  tube_texture = crTGet(kModelDir, "potrubie", 1);
  centre_model = ConstAnim::get_mission(kModelDir, "center.ani");
  adaptor_model = ConstAnim::get_mission(kModelDir, "adaptor.ani");
  props.flags &= ~kEntityFlagAttackable;
  colour_flags &= ~kColoursValid;
  return 0;
}

// Runs the destruction only. BuildingBase::Update is not called, so a tube centre does not go
// through the building states.
int BTubeCenter::Update(float now) {
  DestructionProgress progress;
  UpdateDestruction(now, &progress);
  return -1;
}

// Must count the same bits that BuildPipe draws, because Render sizes the index copy by it.
int BTubeCenter::SegmentCount() const { return std::popcount(connections & 0xFFu); }

// Appends one closed six-sided tube per direction bit and returns the number of vertices. The
// caller's arrays must have room for all eight directions, and base is added to each index.
int BTubeCenter::BuildPipe(StdVertex* out, uint16_t* indices, uint16_t base) {
  EngineServices& services = theEngineServices();
  // Only the sunlight colours are cached. The fade depends on the camera and is worked out afresh
  // on each call.
  const bool relight = !ColoursValid();
  const float x0 = static_cast<float>(props.x), z0 = static_cast<float>(props.y);
  const float y0 = services.GetGroundHeight(x0, z0) + kPipeLift;
  const uint32_t fade0 = FadeAt(x0, y0, z0) << 24;
  int written = 0;
  for (int slot = 0; slot < 8; ++slot) {
    if (!(connections & kSlotBits[slot])) continue;
    const float dx = static_cast<float>(kSlotDx[slot]), dz = static_cast<float>(kSlotDz[slot]);
    const float x1 = x0 + dx, z1 = z0 + dz;
    const float y1 = services.GetGroundHeight(x1, z1) + kPipeLift;
    const uint32_t fade1 = FadeAt(x1, y1, z1) << 24;
    // Across the segment: (-dz, dx) normalised.
    const float k = (dx != 0.0f && dz != 0.0f) ? 0.70710678f / 8.0f : 1.0f / 8.0f;
    // For the slot (8, 0) this gives (0, 1), for (8, 8) it gives (-0.707, 0.707): unit length both
    // times, so diagonal pipes are as thick as straight ones.
    const float fx = -dz * k, fz = dx * k;
    uint32_t* cache = colours[slot];
    for (int p = 0; p < kProfilePoints; ++p) {
      const float ox = fx * kProfileH[p], oz = fz * kProfileH[p];
      // The point's offset from the pipe's axis serves as its normal; LitColour brings it to unit
      // length.
      if (relight) cache[p] = LitColour(ox, kProfileV[p], oz);
      // Even vertices lie at the centre, odd ones at the far end. The index pattern below relies
      // on this interleaving.
      out[written + 2 * p] = {x0 + ox, y0 + kProfileV[p], z0 + oz, cache[p], fade0, kProfileU[p], 0.0f};
      out[written + 2 * p + 1] = {x1 + ox, y1 + kProfileV[p], z1 + oz, cache[p], fade1, kProfileU[p], 1.0f};
    }
    for (int p = 0; p < kProfilePoints; ++p) {
      const int q = (p + 1) % kProfilePoints;
      // Adding written makes each segment refer to its own vertices: with 12 per segment, the
      // second starts at 12.
      const auto at = [&](int v) { return static_cast<uint16_t>(base + written + v); };
      *indices++ = at(2 * p);
      *indices++ = at(2 * p + 1);
      *indices++ = at(2 * q + 1);
      *indices++ = at(2 * p);
      *indices++ = at(2 * q + 1);
      *indices++ = at(2 * q);
    }
    written += kVerticesPerSegment;
  }
  colour_flags |= kColoursValid;
  return written;
}

void BTubeCenter::Render(int pass) {
  EngineServices& services = theEngineServices();
  const float ground = services.GetGroundHeight(static_cast<float>(props.x), static_cast<float>(props.y));
  props.anim_position.y = ground;
  props.height = static_cast<int>(ground) & 0xFF;
  if (connections & kSolidBit) {
    services.SetEntityModel(this, centre_model);
    BuildingBase::Render(pass);
  } else {
    // Drops the model, so a centre that is no longer solid does not keep the old one.
    props.mesh = nullptr;
  }
  crTBind(tube_texture, 0);
  const int segments = SegmentCount();
  if (segments == 0) {
    colour_flags |= kColoursValid;
    return;
  }
  StdVertex vertices[8 * kVerticesPerSegment];
  uint16_t indices[8 * kIndicesPerSegment];
  const int count = BuildPipe(vertices, indices);
  // The pipes are laid out in world coordinates.
  crMatrixMode(CR_MATRIX_WORLD);
  crPushMatrix();
  crLoadIdentity();
  crBeginIndexedPrimitive(count, d3d7::prim::TriangleList);
  // Without both buffer pointers nothing is copied or ended, but the matrix is still popped so
  // that the stack stays balanced.
  if (crVertexPtr && crIndexPtr) {
    std::memcpy(crVertexPtr, vertices, sizeof(StdVertex) * static_cast<size_t>(count));
    crVertexPtr += sizeof(StdVertex) * static_cast<size_t>(count);
    std::memcpy(crIndexPtr, indices, sizeof(uint16_t) * static_cast<size_t>(segments * kIndicesPerSegment));
    // This pointer moves by whole indices, while the vertex pointer above moves by bytes.
    crIndexPtr += segments * kIndicesPerSegment;
    crEndPrimitive(false);
  }
  crPopMatrix();
}

void BTubeCenter::Save(std::string* text) {
  if (!text) return;
  // The tubes net recreates tube centres after a normal load; only a peer's copy needs its word.
  if (!theGameServer().NetworkGameActive || is_local) return;
  BuildingBase::Save(text);
  StrAppendFormat(text, "\t%s 0x%08x %d;\n", "tube_data", static_cast<unsigned>(connections), solid);
}

void BTubeCenter::LoadCommand(const DefCommand* command) {
  if (!command || !theGameServer().NetworkGameActive) return;
  if (std::strcmp(command->Name(), "tube_data") == 0) {
    const DefToken* word = command->Param(0);
    const DefToken* isSolid = command->Param(1);
    // Stored as read, and the flag set below keeps InitModel from replacing it with an empty word.
    if (word && word->IsNumber()) connections = word->Int();
    if (isSolid && isSolid->IsNumber()) solid = isSolid->Trunc() != 0 ? 1 : 0;
    loaded_from_save = 1;
    return;
  }
  BuildingBase::LoadCommand(command);
}
