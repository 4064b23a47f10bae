#pragma once
// The one exception of the system: a stream read past its end, a damaged length, or a write the
// stream cannot take. The reader of a message catches it.
#include <stdexcept>

namespace Tessera {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Tessera
