#pragma once
// A group order that counts its deletions, for the tests of who frees the queued orders.
#include "units/GroupOrder.h"

namespace testsupport {

struct CountedOrder : GroupOrder {
  explicit CountedOrder(int* deleted) : GroupOrder(nullptr, 0), deleted(deleted) {}
  ~CountedOrder() override { ++*deleted; }
  int* deleted;
};

}  // namespace testsupport
