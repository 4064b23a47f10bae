#pragma once
// STUB: the economic AI controller of a player, reduced to its release between missions; the
// computer player AI replaces it.
class EAIController {
 public:
  EAIController() = default;
  // Deletes the nets, buffers, planner and pending orders.
  void Release();
  int releases = 0;
};
