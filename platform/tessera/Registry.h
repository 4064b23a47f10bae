#pragma once
// A key of the registry by root code: root code 1 is HKEY_CURRENT_USER "Software\Harwick\<key>", so
// Registry(1, "HWGC") reads the channel client's own profile. Other codes read nothing.
#include <string>

#include "platform/tessera/String.h"

namespace Tessera {

class Registry {
 public:
  Registry(int root, const char* key);
  // A string value, or the default when it is missing or of another type.
  String get(const char* name, const char* defaultText) const;
  // A 32-bit value (or a string that is a decimal number), or the default.
  int get(const char* name, int defaultNumber) const;

 private:
  bool valid_ = false;
  std::string key_;
};

}  // namespace Tessera
