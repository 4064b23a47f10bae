#pragma once
// 64-bit identities: a unique number, and the keys that name classes and widgets.
#include <cstdint>

namespace Tessera {

class UniqueNumber {
 public:
  constexpr UniqueNumber() = default;
  constexpr explicit UniqueNumber(uint64_t value) : value_(value) {}
  constexpr uint64_t value() const { return value_; }
  constexpr bool operator==(const UniqueNumber& o) const { return value_ == o.value_; }
  constexpr bool operator<(const UniqueNumber& o) const { return value_ < o.value_; }
  // A new random number, never 0.
  static UniqueNumber generate();

 private:
  uint64_t value_ = 0;
};

// The key of a class (its factory registers under it) and of a type (the class's base).
class ClassKey : public UniqueNumber {
 public:
  using UniqueNumber::UniqueNumber;
};

// The key of one widget object.
class WidgetKey : public UniqueNumber {
 public:
  using UniqueNumber::UniqueNumber;
};

}  // namespace Tessera
