#pragma once
// STUB: the terrain grid of the running mission, reduced to what the frame driver asks of it; the
// terrain subsystem replaces it.
#include <cstdint>

#include "services/Vec3.h"

class Entity;

// Overlay flags: bit 0 range overlay, bit 1 order impossible; the preview fields of the move
// preview.
constexpr uint32_t kGridOverlayRange = 1u << 0;
constexpr uint32_t kGridOverlayRangePreview = 1u << 2;  // the second range bit

class Grid {
 public:
  float height_at(float x, float z) const;
  float view_distance() const { return viewDistance; }
  void update_visible_set();
  void update_sky();
  void clear_moving_highlights();
  // Terrain hit along the segment; true with the point.
  bool segment_hit(const Vec3& from, const Vec3& to, Vec3* hit) const;
  Entity* pick_object(const Vec3& from, const Vec3& dir, Entity* exclude) const;
  void place_range_overlay(Entity* unit);
  void hide_range_overlay() { overlayFlags &= ~(kGridOverlayRange | kGridOverlayRangePreview); }

  float viewDistance = 600.0f;
  uint32_t overlayFlags = 0;
  bool previewBit = false;
  bool targetBlocked = false;
  bool directionHighlight = false;
  int wantedDirection = 16;  // 16: none
  int targetX = 0, targetZ = 0;
  int previewDir = 0;
  uint16_t previewCost1 = 0, previewCost2 = 0, previewValue = 0;
  int rangeTexture = -1;
};

// The grid of the running mission; null outside a mission.
extern Grid* theGrid;
