#pragma once
// STUB: the economic AI controller of a player, reduced to its release between missions and the
// technology tree it holds; the computer player AI replaces it.
#include "buildings/ItemsNet.h"

class EAIController {
 public:
  EAIController() = default;
  // Deletes the nets, buffers, planner and pending orders.
  void Release();
  ItemsNet* GetItemsNet() { return &items_; }
  int releases = 0;

 private:
  ItemsNet items_;
};
