#pragma once
// One tile of a pipeline. The tubes net tells it in one connection word in which of eight
// directions tube segments leave the tile and whether it ends at a building; it draws the pipes
// itself as textured hexagonal tubes and has a solid centre part only where pipes bend, branch
// or meet a building.
#include <cstdint>
#include <string>

#include "buildings/BuildingBase.h"
#include "render/CrFrame.h"

class ConstAnim;
struct StdVertex;

constexpr int kTypeTubeCenterId = 72;

class BTubeCenter : public BuildingBase {
 public:
  // Connection word: bits 0-7 the segment directions, 8-15 the adaptor direction, 30 solid
  // (centre part drawn), 31 ends at a building.
  static constexpr uint32_t kSolidBit = 0x40000000u;
  static constexpr uint32_t kAdaptorBit = 0x80000000u;
  static constexpr int kProfilePoints = 6;
  static constexpr int kVerticesPerSegment = 2 * kProfilePoints;
  static constexpr int kIndicesPerSegment = 6 * kProfilePoints;
  // Texture and models.
  static constexpr const char* kModelDir = "data\\buildings\\TubeCenter";

  BTubeCenter();

  // Sets the word and what follows from it: facing, bits 30/31, solidity, flag 0x80.
  void SetConnections(uint32_t word);
  // The low byte replaced by bits, with bit 30 set.
  void SetDirectionBits(int bits);
  uint32_t GetConnections() const { return connections; }
  bool IsSolid() const { return (connections & (kSolidBit | kAdaptorBit)) != 0; }
  // A solid tube centre; false for anything that is not one.
  static bool IsSolid(const Entity* e);
  // The facing of an adaptor direction bit: 0x02 -> 1 ... 0x80 -> 7, anything else 0.
  static int AdaptorFacing(uint32_t directionBit);
  // World offset (x, z) of the end point of a direction bit, 8 units per axis.
  static void DirectionOffset(int bit, int* dx, int* dz);

  bool CanTurnOnOff() override { return false; }
  bool IsSelectable() const override { return IsSolid(); }
  int InitModel() override;
  int Update(float now) override;
  void Render(int pass) override;
  void OnIdleStep() override {}
  void OnIdleTimerB() override { colour_flags &= ~kColoursValid; }
  void Save(std::string* text) override;
  void LoadCommand(const DefCommand* command) override;

  // The pipe geometry of every segment: 12 vertices and 36 indices (12 triangles) each, the
  // indices counted from base. Fills the colour cache when it is not valid. Returns the vertices
  // written; the caller sizes the buffers by SegmentCount().
  int BuildPipe(StdVertex* vertices, uint16_t* indices, uint16_t base = 0);
  int SegmentCount() const;
  bool ColoursValid() const { return (colour_flags & kColoursValid) != 0; }

  TextureSlot tube_texture = -1;
  ConstAnim* centre_model = nullptr;
  ConstAnim* adaptor_model = nullptr;
  // Lit colour per segment slot (+x, +x+z, +z, -x+z, -x, -x-z, -z, +x-z) and profile point.
  uint32_t colours[8][kProfilePoints] = {};
  static constexpr uint32_t kColoursValid = 1u;
  uint32_t colour_flags = 0;
  uint32_t connections = 0;
  uint8_t solid = 0;
  uint8_t loaded_from_save = 0;
};
