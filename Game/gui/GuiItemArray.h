#pragma once
// What the list widgets share: their owned strings, with a capacity fixed when the list is made,
// and the selected index.
#include <string>
#include <vector>

class GuiItemArray {
 public:
  // Copies the text (null as empty); dropped when the list is full.
  void AddItem(const char* text);
  // Ignored unless n is below the count.
  void SetItem(int n, const char* text);
  int GetCount() const { return static_cast<int>(items_.size()); }
  int GetCapacity() const { return capacity_; }
  // Frees item n, later ones move up; a selection past the end goes to the last item (0 when
  // none is left).
  void RemoveItem(int n);
  // Null past the end.
  const char* GetItem(int n) const;
  // Ascending, ignoring letter case; the selection index is not adjusted.
  void SortItems();
  // -1 when empty.
  int GetSelection() const { return GetCount() > 0 ? selection : -1; }

  int selection = 0;

 protected:
  // At least 8.
  explicit GuiItemArray(int capacity) : capacity_(capacity < 8 ? 8 : capacity) {}
  ~GuiItemArray() = default;
  // The first item equal to the text (letter case significant), -1 when none.
  int FindItem(const char* text) const;

 private:
  std::vector<std::string> items_;
  int capacity_;
};
