/*
 * Counts atomically, so of several threads releasing at once only the one that sees 1 deletes.
 */
#include "platform/tessera/Referenced.h"

namespace Tessera {

Referenced::~Referenced() = default;

int Referenced::referenceCount() const { return references_.load(); }

void Referenced::grabReference() { references_.fetch_add(1); }

void Referenced::releaseReference() {
  if (references_.fetch_sub(1) == 1) delete this;
}

}  // namespace Tessera
