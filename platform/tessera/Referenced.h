#pragma once
// The reference-counted base. The count starts at 0; the release that takes it back to 0 deletes
// the object. Owners that delete an object themselves never touch the count.
#include <atomic>

namespace Tessera {

class Referenced {
 public:
  Referenced() = default;
  Referenced(const Referenced&) {}  // a copy is a new object with its own count
  Referenced& operator=(const Referenced&) { return *this; }
  virtual ~Referenced();
  virtual int referenceCount() const;
  virtual void grabReference();
  virtual void releaseReference();

 private:
  std::atomic<int> references_{0};
};

}  // namespace Tessera
