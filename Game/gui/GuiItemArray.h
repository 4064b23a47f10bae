#pragma once
// The owned strings of a list widget, with a capacity fixed when the list is made.
#include <string>
#include <vector>

class GuiItemArray {
 public:
  // At least 8.
  explicit GuiItemArray(int capacity) : capacity_(capacity < 8 ? 8 : capacity) {}
  // Copies the text (null as empty); dropped when full.
  void Add(const char* text);
  // Ignored unless n is below the count.
  void Set(int n, const char* text);
  // Frees item n, later ones move up; false unless n is below the count.
  bool Remove(int n);
  // Null past the end.
  const char* Get(int n) const;
  int Count() const { return static_cast<int>(items_.size()); }
  int Capacity() const { return capacity_; }
  // Ascending, ignoring letter case.
  void Sort();
  // The first item equal to the text (letter case significant), -1 when none.
  int Find(const char* text) const;

 private:
  std::vector<std::string> items_;
  int capacity_;
};
