// The camera recording replayed from the input in modes 2 and 3 (the first byte picks the mode).
#include <cstdio>

#include "FuzzSupport.h"
#include "screens/GameView.h"
#include "screens/ScreenServices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Input in{data, size};
  const int mode = 2 + (in.Byte() & 1);
  const std::vector<uint8_t> rest = in.Rest();
  std::FILE* f = std::tmpfile();
  if (!f) return 0;
  if (!rest.empty()) std::fwrite(rest.data(), 1, rest.size(), f);
  std::rewind(f);
  GameView& view = theGameView();
  view.recordFile = f;
  view.recordMode = mode;
  for (int i = 0; i < 4096 && view.recordMode == mode; ++i) UpdateCameraRecording();
  view.recordMode = 0;
  view.recordFile = nullptr;
  std::fclose(f);
  return 0;
}
