#pragma once
// A planned move of a unit: what the movement classes make from the range map, what the move
// messages carry between peers and what StartPathMove turns into keyframes.
#include <cstdint>

// Packed steps (bits 0-3 kind, 4-11 count, 12-15 direction, 16-31 value), the action points and
// energy left after each move step, and what the unit has at the end.
//
// The record arrives from peers as it is: every index is checked, reads outside the record give 0
// and writes outside it change nothing.
struct UnitPath {
  static constexpr int kMaxSteps = 200;
  enum StepKind : uint32_t { kEnd = 0, kMove = 1, kTurn = 2, kStop = 3 };

  uint32_t steps[kMaxSteps] = {};
  uint16_t step_ap[kMaxSteps] = {};
  uint16_t step_energy[kMaxSteps] = {};
  uint32_t move_count = 0;
  uint32_t cursor = 0;
  uint32_t final_ap = 0;
  uint32_t final_energy = 0;

  static bool InRange(int i) { return i >= 0 && i < kMaxSteps; }

  uint32_t GetFinalAP() const { return final_ap; }
  uint32_t GetFinalEnergy() const { return final_energy; }
  void SetFinalAP(uint32_t v) { final_ap = v; }
  void SetFinalEnergy(uint32_t v) { final_energy = v; }

  // The AP and energy arrays are left as they are.
  void Clear() {
    for (uint32_t& s : steps) s = 0;
    cursor = 0;
  }
  void Rewind() { cursor = 0; }
  // Never past the last step.
  void Advance() { cursor = cursor < kMaxSteps - 1 ? cursor + 1 : kMaxSteps - 1; }

  // At index i.
  uint32_t GetKindAt(int i) const { return InRange(i) ? steps[i] & 0xF : 0; }
  uint32_t GetCountAt(int i) const { return InRange(i) ? (steps[i] >> 4) & 0xFF : 0; }
  uint32_t GetDirAt(int i) const { return InRange(i) ? (steps[i] >> 12) & 0xF : 0; }
  uint32_t GetValueAt(int i) const { return InRange(i) ? steps[i] >> 16 : 0; }
  void SetKindAt(int i, uint32_t kind) { SetBits(i, 0, 0xF, kind); }
  void SetCountAt(int i, uint32_t count) { SetBits(i, 4, 0xFF, count); }
  void SetDirAt(int i, uint32_t dir) { SetBits(i, 12, 0xF, dir); }
  void SetValueAt(int i, uint32_t value) { SetBits(i, 16, 0xFFFF, value); }

  // At the cursor.
  uint32_t GetStepKind() const { return GetKindAt(Cursor()); }
  uint32_t GetStepDir() const { return GetDirAt(Cursor()); }
  uint32_t GetStepCount() const { return GetCountAt(Cursor()); }
  uint32_t GetStepValue() const { return GetValueAt(Cursor()); }

  // Move step i: base + value / 10, the value read as 16 bits.
  void SetAPAt(int i, uint32_t value, uint32_t base) { StoreAPAt(i, base + static_cast<uint16_t>(value) / 10u); }
  void SetEnergyAt(int i, uint32_t value, uint32_t base) {
    StoreEnergyAt(i, base + static_cast<uint16_t>(value) / 10u);
  }
  void StoreAPAt(int i, uint32_t value) {
    if (InRange(i)) step_ap[i] = static_cast<uint16_t>(value);
  }
  void StoreEnergyAt(int i, uint32_t value) {
    if (InRange(i)) step_energy[i] = static_cast<uint16_t>(value);
  }
  uint32_t GetAPAt(int i) const { return InRange(i) ? step_ap[i] : 0; }
  uint32_t GetEnergyAt(int i) const { return InRange(i) ? step_energy[i] : 0; }

  void SetMoveCount(uint32_t n) { move_count = n < kMaxSteps ? n : kMaxSteps; }
  uint32_t GetMoveCount() const { return move_count < kMaxSteps ? move_count : kMaxSteps; }

 private:
  // A cursor beyond the steps reads as the end of the path.
  int Cursor() const { return cursor < kMaxSteps ? static_cast<int>(cursor) : -1; }
  void SetBits(int i, int shift, uint32_t mask, uint32_t v) {
    if (InRange(i)) steps[i] = (steps[i] & ~(mask << shift)) | ((v & mask) << shift);
  }
};
static_assert(sizeof(UnitPath) == 1616, "the move messages carry the record as it is");
