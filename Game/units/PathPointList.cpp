/*
 * Keeps an array of path points in the order a search needs: InsertSorted holds the list sorted by
 * total, so the most promising point comes first. Points refer to their parent by id and not by
 * index, because insertion and removal shift them. Storage grows through Reallocate, which
 * replaces the array, so a pointer from FindById or GetPoint holds only until the next insertion,
 * append or removal.
 */
#include "units/PathPointList.h"

#include <algorithm>

PathPointList::PathPointList(int n) : PathPointList(n, n) {}

PathPointList::PathPointList(int n, int cap) {
  capacity = std::max(cap, 0);
  count = std::clamp(n, 0, capacity);
  points = std::make_unique<PathPoint[]>(static_cast<size_t>(capacity));
}

PathPointList::~PathPointList() = default;

void PathPointList::Reallocate(int newCapacity) {
  auto fresh = std::make_unique<PathPoint[]>(static_cast<size_t>(newCapacity));
  std::copy(points.get(), points.get() + std::min(count, newCapacity), fresh.get());
  points = std::move(fresh);
  capacity = newCapacity;
}

// A point pushed into a full list is dropped without notice. It gets id 0 and parent -1, which
// makes it the root of a search.
void PathPointList::Push(int x, int y, float cost, float total, bool cell) {
  if (count >= capacity) return;
  points[count++] = PathPoint{cell ? PathPoint::kCell : uint8_t{0}, x, y, cost, total, -1, 0};
}

int PathPointList::InsertSorted(int x, int y, float cost, float total, bool cell, int id, int parentId,
                                int direction) {
  if (count >= capacity) Reallocate(capacity + kGrowBy);
  // With totals 3, 5, 5 a new 5 goes to index 1, ahead of its equals, so the latest of equal
  // points is expanded first.
  int at = 0;
  while (at < count && points[at].total < total) ++at;
  std::move_backward(points.get() + at, points.get() + count, points.get() + count + 1);
  const auto flags = static_cast<uint8_t>((cell ? PathPoint::kCell : 0) | (direction & 7) << PathPoint::kDirShift);
  points[at] = PathPoint{flags, x, y, cost, total, parentId, id};
  if (++count >= capacity) Reallocate(capacity + kGrowBy);
  return at;
}

PathPoint* PathPointList::FindById(int id) const {
  for (int i = 0; i < count; ++i)
    if (points[i].id == id) return &points[i];
  return nullptr;
}

PathPoint* PathPointList::GetPoint(int i) const { return i >= 0 && i < count ? &points[i] : nullptr; }

void PathPointList::Append(const PathPointList* other) {
  if (other) AppendRange(other, 0, other->count);
}

void PathPointList::AppendRange(const PathPointList* other, int first, int end) {
  if (!other) return;
  first = std::max(first, 0);
  end = std::min(end, other->count);
  if (first >= end) return;
  const int n = end - first;
  // The capacity becomes exactly what is needed, so no free slot is left for Push.
  Reallocate(count + n);
  std::copy(other->points.get() + first, other->points.get() + end, points.get() + count);
  count += n;
}

int PathPointList::RemoveAt(int i) {
  if (i < 0 || i >= count) return count;
  std::move(points.get() + i + 1, points.get() + count, points.get() + i);
  points[--count] = PathPoint();
  return count;
}

void PathPointList::RemoveDuplicates() {
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    // Only neighbours are compared, and the last of a run stays: A, A, B, A becomes A, B, A.
    if (i + 1 < count && points[i].x == points[i + 1].x && points[i].y == points[i + 1].y) continue;
    points[kept++] = points[i];
  }
  std::fill(points.get() + kept, points.get() + count, PathPoint());
  count = kept;
}

bool PathPointList::Contains(int x, int y) const {
  for (int i = 0; i < count; ++i)
    if (points[i].x == x && points[i].y == y) return true;
  return false;
}

bool PathPointList::FindValueAt(int x, int y, int* value) const {
  for (int i = 0; i < count; ++i)
    if (points[i].x == x && points[i].y == y) {
      if (value) *value = static_cast<int>(points[i].cost);
      return true;
    }
  return false;
}

void PathPointList::CopyFirstDirection() {
  if (count < 2) return;
  points[0].flags = static_cast<uint8_t>((points[0].flags & ~PathPoint::kDirMask) | (points[1].flags & PathPoint::kDirMask));
}
