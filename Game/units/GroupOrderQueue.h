#pragma once
// STUB: the queue of group orders executed over frames, reduced to what the frame driver calls; the
// units subsystem replaces it.
#include <cstddef>
#include <vector>

// One group order executed over frames.
struct GroupOrder {
  bool cancelled = false;
  // Drops the order's current path and lists unless a transport phase is active.
  void Cancel() { cancelled = true; }
};

class GroupOrderQueue {
 public:
  // The order at index, null past the end.
  GroupOrder* GetAt(int index) {
    if (index < 0 || index >= count) return nullptr;
    if (orders.size() < static_cast<size_t>(count)) orders.resize(static_cast<size_t>(count));
    return &orders[static_cast<size_t>(index)];
  }
  int GetCount() const { return count; }
  // One step of the current order; 2 when the queue is empty.
  int Update(void* out);
  void Clear() {
    count = 0;
    orders.clear();
  }
  int count = 0;
  std::vector<GroupOrder> orders;
};

GroupOrderQueue& theLocalGroupOrders();
GroupOrderQueue& theAutoMoveOrders();
