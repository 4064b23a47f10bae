#pragma once
// The tactical AI's survey record of one terrain cluster of an isle: where it lies, its zone
// around the own headquarters, its kind and the own service buildings standing in it.
#include <cstdint>

class GridCluster;

class TAIIsleCluster {
 public:
  // Zones (bits 0-3).
  enum Zone : uint32_t { ZONE_UNKNOWN = 0, ZONE_HQ = 1, ZONE_INNER = 2, ZONE_BORDER = 3, ZONE_OTHER = 4 };
  static constexpr uint32_t kZoneMask = 0xF;
  static constexpr uint32_t HARBOR = 1u << 4;
  static constexpr uint32_t BIG_AIRPORT = 1u << 5;
  static constexpr uint32_t SMALL_AIRPORT = 1u << 6;
  static constexpr uint32_t EXPLORE_MARK = 1u << 9;  // an exploring group was sent here
  // Kinds (bits 10-11).
  enum Kind : uint32_t { KIND_NONE = 0, KIND_OCEAN = 1, KIND_COAST = 2, KIND_LAND = 3 };
  static constexpr int kKindShift = 10;
  static constexpr uint32_t kKindMask = 3u << kKindShift;

  virtual ~TAIIsleCluster() = default;

  uint32_t Zone() const { return clusterFlags & kZoneMask; }
  void SetZone(uint32_t zone) { clusterFlags = (clusterFlags & ~kZoneMask) | (zone & kZoneMask); }
  uint32_t Kind() const { return (clusterFlags & kKindMask) >> kKindShift; }
  void SetKind(uint32_t kind) { clusterFlags = (clusterFlags & ~kKindMask) | ((kind & 3u) << kKindShift); }

  uint16_t clusterX = 0, clusterY = 0;
  GridCluster* cluster = nullptr;
  uint32_t clusterFlags = 0;
  uint8_t turnCount = 0;
};
