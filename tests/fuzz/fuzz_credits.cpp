// The credits file: the input as the whole file, refused over the size cap as the credits screen
// does, terminated and split into the scroller's lines.
#include <cstddef>
#include <cstdint>
#include <string>

#include "screens/StartupCredits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > std::size_t(kCreditsMaxBytes)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  CreditsSetText(text.c_str());
  (void)CreditsLineCount();
  CreditsFreeLines();
  return 0;
}
