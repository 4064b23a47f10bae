// The map editor's state file of a saved game: a file it loads is written back to the same 32
// bytes (the ignored word as 0); a refused one leaves the camera where it was.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "core/RunFrame.h"
#include "editor/MapEditor.h"
#include "screens/GameView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::ProgramDir();
  fuzz::WriteFile("save/work/state.bin", data, size);
  GameView& view = theGameView();
  view.PlaceCamera(Vec3{1.0f, 2.0f, 3.0f});
  MapEditor& editor = theMapEditor();
  if (editor.LoadStateFile() != 0) {
    if (view.cameraX != 1.0f || view.cameraAbsHeight != 2.0f || view.cameraZ != 3.0f) std::abort();
    return 0;
  }
  if (size < 32) std::abort();
  if (!std::isfinite(view.cameraAbsHeight) || !std::isfinite(editor.dayTime)) std::abort();
  if (editor.SaveStateFile() != 0) std::abort();
  std::vector<uint8_t> back = fuzz::ReadFile("save/work/state.bin");
  std::vector<uint8_t> expected(data, data + 32);
  std::memset(expected.data() + 20, 0, 4);
  if (back != expected) std::abort();
  return 0;
}
