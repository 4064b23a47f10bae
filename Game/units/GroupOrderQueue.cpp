#include "units/GroupOrderQueue.h"

#include "core/StubTrace.h"

GroupOrderQueue& theLocalGroupOrders() {
  static GroupOrderQueue q;
  return q;
}
GroupOrderQueue& theAutoMoveOrders() {
  static GroupOrderQueue q;
  return q;
}

int GroupOrderQueue::Update(void*) {
  StubTrace("GroupOrderQueue::Update %s", this == &theAutoMoveOrders() ? "auto" : "local");
  return count == 0 ? 2 : 0;
}
