#pragma once
// A pool of square terrain textures handed to owners by age. Nothing creates one at present.
#include <cstddef>
#include <cstdint>
#include <vector>

class GridTexManager {
 public:
  GridTexManager(int count, int size, int value);
  ~GridTexManager();
  GridTexManager(const GridTexManager&) = delete;
  GridTexManager& operator=(const GridTexManager&) = delete;

  // A slot for the owner: a free one, else the youngest unlocked one below age 10, else the pool
  // grows by 32.
  int get_free(int owner);
  int get_texture(int index) const { return valid(index) ? textures_[static_cast<size_t>(index)] : -1; }
  int get_owner(int index) const { return valid(index) ? owners_[static_cast<size_t>(index)] : 0; }
  int get_age(int index) const { return valid(index) ? static_cast<int>(ages_[static_cast<size_t>(index)]) : 0; }
  int count() const { return count_; }
  void lock(int index);
  void unlock_all();
  void bump(int index);
  // The number of slots that are free or at age 0; owned slots with an age lose 1.
  int age_all();

 private:
  bool valid(int index) const { return index >= 0 && index < count_; }
  void take(int index, int owner);
  int count_, size_, value_;
  std::vector<int> textures_;
  std::vector<uint32_t> ages_;  // bit 31: locked
  std::vector<int> owners_;     // 0: free
};
