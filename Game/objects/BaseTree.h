#pragma once
// A tree drawn from its template's values rather than from its model: vertical fins around the
// trunk's axis and a cap, tinted per tree and swaying in the wind, in the pass of see-through
// objects.
#include "objects/StaticObject.h"

struct TransparentObject;

class BaseTree : public StaticObject {
 public:
  ~BaseTree() override;
  // Draws the tree back to front for the view of the entry (its camera vector and first word),
  // under the entry's world matrix, which the caller has loaded.
  virtual void DrawTree(const TransparentObject* record);

  // The fixed per-tree value 0-63 that shifts the sway.
  int SwayPhase() const { return static_cast<int>(props.id & 63u); }
  // The colour of the tree's vertices: its tint, or the snow colour, by the daylight.
  uint32_t TreeColour() const;
  // The primitives (even: fin k / 2, odd: cap triangle k / 2) in drawing order for the view angle
  // a (radians, turned by the facing) of a tree of n fins.
  static int DrawOrder(float a, int n, int order[]);
};
