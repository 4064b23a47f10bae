#pragma once
// Points of a path search: the search's open and closed list, and the coarse route it returns.
#include <cstdint>
#include <memory>

struct PathPoint {
  // flags bit 0: a coarse-cell point (its visited mark is the cell's), clear for a tile point;
  // bit 1: closed; bits 2-4: direction of the step that reached it.
  static constexpr uint8_t kCell = 1u << 0;
  static constexpr uint8_t kClosed = 1u << 1;
  static constexpr int kDirShift = 2;
  static constexpr uint8_t kDirMask = 7u << kDirShift;

  uint8_t flags = 0;
  int32_t x = 0, y = 0;
  float cost = 0.0f;   // from the start; in a danger list the cell's weight
  float total = 0.0f;  // cost plus the estimate to the goal
  int32_t parent_id = -1;
  int32_t id = 0;

  int Direction() const { return (flags & kDirMask) >> kDirShift; }
};

class PathPointList {
 public:
  static constexpr int kGrowBy = 250;

  // count and capacity n, all points cleared (a route list).
  explicit PathPointList(int n);
  // n cleared points in use out of capacity; a search list is (0, 250).
  PathPointList(int n, int capacity);
  virtual ~PathPointList();
  PathPointList(const PathPointList&) = delete;
  PathPointList& operator=(const PathPointList&) = delete;

  // Writes the point at count; the caller makes sure a slot is free.
  void Push(int x, int y, float cost, float total, bool cell);
  // Before the first point whose total is not below the new one; then grows when full. Returns
  // the index the point went to.
  int InsertSorted(int x, int y, float cost, float total, bool cell, int id, int parentId, int direction);
  // The point with that id, null when there is none.
  PathPoint* FindById(int id) const;
  PathPoint* GetPoint(int i) const;
  void Append(const PathPointList* other);
  void AppendRange(const PathPointList* other, int first, int end);
  // Both keep the order of the rest and return the new count.
  int RemoveAt(int i);
  int RemoveFirst() { return RemoveAt(0); }
  // Drops every point equal in x and y to the point after it.
  void RemoveDuplicates();
  bool Contains(int x, int y) const;
  // False when no point has these coordinates; else the point's cost, truncated.
  bool FindValueAt(int x, int y, int* value) const;
  // Point 0 takes the direction of point 1.
  void CopyFirstDirection();

  int count = 0;
  int capacity = 0;
  std::unique_ptr<PathPoint[]> points;

 private:
  void Reallocate(int newCapacity);
};
