#pragma once
// An ordered list of group orders with a cursor that cycles through it: each Update steps one
// order. A finished order leaves the queue and is deleted; an order of a user path with a return
// point is given again for the way back.
#include <cstdint>

#include "units/GroupOrder.h"

class GroupOrderQueue {
 public:
  static constexpr uint16_t kGrowBy = 5;

  GroupOrderQueue();
  virtual ~GroupOrderQueue();
  GroupOrderQueue(const GroupOrderQueue&) = delete;
  GroupOrderQueue& operator=(const GroupOrderQueue&) = delete;

  // The array always keeps a free slot after a push.
  void Push(GroupOrder* order);
  // These take orders out of the list only; the caller disposes of them.
  void Remove(GroupOrder* order);
  void RemoveById(int orderId);
  void Clear();
  // Null when index is not below count.
  GroupOrder* GetAt(uint16_t index) const;
  GroupOrder* FindById(int orderId) const;
  int GetCount() const { return count; }
  // -1 when absent.
  int IndexOf(const GroupOrder* order) const;
  // Steps the current order; 2 for an empty queue. out (may be null): the order stepped.
  int Update(GroupOrder** out);

  uint16_t count = 0;
  uint16_t capacity = kGrowBy;
  int32_t current = 0;
  GroupOrder** items = nullptr;

 private:
  void RemoveAt(int index);
};

// The user-path queue: stepped every frame of the local alliance's turn.
GroupOrderQueue& theLocalGroupOrders();
// The pending queue of the view's orders: stepped while the auto-move request is set.
GroupOrderQueue& theAutoMoveOrders();
// Deletes every order of the queue and empties it (mission end, turn change, the player's groups).
void DeleteQueuedOrders(GroupOrderQueue& queue);
