// Typed UTF-8 to the code page: any bytes, never a read past the terminator.
#include <cstdint>
#include <string>

// Declared where the window's text input uses it.
namespace papp {
void ForEachCodePageChar(const char* utf8, void (*emit)(uint8_t));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  static unsigned sum;
  papp::ForEachCodePageChar(text.c_str(), [](uint8_t c) { sum += c; });
  (void)sum;
  return 0;
}
