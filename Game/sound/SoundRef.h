#pragma once
// A node of the sound-file registry: a sound file that exists, under the kind a caller chose.
#include <string>

struct SoundRef {
  int kind = 0;
  std::string file_name;  // as the caller gave it, never with ".wav" appended
  std::string directory;
  SoundRef* next = nullptr;

  // Replaces both texts (null as empty).
  void Set(const char* dir, const char* name) {
    directory = dir ? dir : "";
    file_name = name ? name : "";
  }
  void Free() {
    directory.clear();
    file_name.clear();
  }
};
