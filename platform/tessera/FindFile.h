#pragma once
// The files or the subdirectories that match a pattern ("*.ini", ".\\maps\\*.def"), by index and
// count, sorted without case. The pattern's name part compares without case; its folder part may
// be Windows-style.
#include <string>
#include <vector>

#include "platform/tessera/String.h"

namespace Tessera {

class FindFile {
 public:
  enum Kind { kFiles = 0, kDirectories = 1 };

  FindFile(const char* pattern, int flag = kFiles);
  int count() const { return static_cast<int>(names_.size()); }
  // The name alone, and the name after the pattern's folder part as written ("" when out of range).
  String name(int index) const;
  String path(int index) const;

 private:
  std::string folder_;  // the pattern's folder part with its separator, as written
  std::vector<std::string> names_;
};

}  // namespace Tessera
