#pragma once
// The (attribute, level, value) triples of one template's upgrade commands.
#include <cstdint>
#include <vector>

class UpgradeModifiers {
 public:
  static constexpr int kLevels = 8;  // one presence bit each

  struct Modifier {
    int attribute;
    int level;
    int value;
  };

  UpgradeModifiers() = default;
  virtual ~UpgradeModifiers();
  UpgradeModifiers(const UpgradeModifiers&) = delete;
  UpgradeModifiers& operator=(const UpgradeModifiers&) = delete;

  // An attribute outside 0-39 or a level outside 0-7 would shift by a negative amount or land
  // outside the presence map: such entries are ignored with a log line (false).
  bool Add(int attribute, int level, int value);
  // The value of the first triple with that attribute and level.
  bool Get(int attribute, int level, int* value) const;

  int GetCount() const { return static_cast<int>(list_.size()); }
  const Modifier* GetList() const { return list_.data(); }

 private:
  uint8_t* presence_ = nullptr;  // kUnitAttributeCount bytes, made with the first modifier
  std::vector<Modifier> list_;
};
