#include "ai/EAIController.h"

// STUB: the economic AI frees its nets here.
void EAIController::Release() {
  ++releases;
  items_ = ItemsNet();
}
