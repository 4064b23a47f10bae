/*
 * Pushes and pops return states on a fixed array; top is the next free slot, so the last value
 * pushed leaves first.
 */
#include "ai/TAIIntStack.h"

#include "services/CLogManager.h"

void TAIIntStack::Push(int32_t value) {
  if (top >= kSize) {
    LogTai("\n TAIIntStack : push on a full stack, %d dropped", value);
    return;
  }
  entries[top++] = value;
}

int32_t TAIIntStack::Pop() {
  if (top == 0) {
    LogTai("\n TAIIntStack : pop of an empty stack, %d returned", kEmptyPop);
    return kEmptyPop;
  }
  return entries[--top];
}

void TAIIntStack::Clear() {
  for (int32_t& e : entries) e = 0;
  top = 0;
}
