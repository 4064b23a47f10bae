#pragma once
// STUB: the queue of group orders executed over frames, reduced to what the frame driver calls; the
// units subsystem replaces it.
class GroupOrderQueue {
 public:
  int GetCount() const { return count; }
  // One step of the current order; 2 when the queue is empty.
  int Update(void* out);
  void Clear() { count = 0; }
  int count = 0;
};

GroupOrderQueue& theLocalGroupOrders();
GroupOrderQueue& theAutoMoveOrders();
