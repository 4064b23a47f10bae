#pragma once
// The tactical AI's stack of return states for its real-time machine: 50 entries.
#include <cstdint>

class TAIIntStack {
 public:
  static constexpr int kSize = 50;
  // What a pop of an empty stack yields: the end of the group's step, so that the machine moves on
  // to the next group rather than stopping.
  static constexpr int32_t kEmptyPop = 27;

  virtual ~TAIIntStack() = default;
  // A push onto a full stack is dropped (with a tai.log line).
  void Push(int32_t value);
  int32_t Pop();
  // Empties the stack and zeroes every entry.
  void Clear();
  uint8_t Count() const { return top; }

 private:
  int32_t entries[kSize] = {};
  uint8_t top = 0;
};
