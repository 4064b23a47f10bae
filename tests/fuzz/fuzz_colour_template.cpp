// Colouring templates of the map editor: the parser and the loader through the file library
// never read past the input, and a template that loads saves and loads back the same colour.
#include <cstdlib>

#include "FuzzSupport.h"
#include "editor/MapEditor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int rgb[3] = {-1, -1, -1};
  if (MapEditor::ParseColorTemplate(data, size, rgb))
    for (int v : rgb)
      if (v < 0 || v > 255) std::abort();
  fuzz::WriteFile("data/editor/templates/coloring/f.tpl", data, size);
  MapEditor& editor = theMapEditor();
  editor.SetColor(1, 2, 3);
  if (editor.LoadColorTemplate("f") != 0) {
    if (editor.colorWord != 0x010203u) std::abort();  // a refused file leaves the colour
    return 0;
  }
  const uint32_t loaded = editor.colorWord;
  if (editor.SaveColorTemplate("g") != 0) return 0;
  editor.SetColor(0, 0, 0);
  if (editor.LoadColorTemplate("g") != 0 || editor.colorWord != loaded) std::abort();
  return 0;
}
