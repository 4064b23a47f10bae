#include "MapDescGen.h"

#include <cstdio>

#include "editor/EditorSaveDialog.h"
#include "platform/fs/Fs.h"

int GenerateMapDescriptions() {
  // The editor's own writer, so the demo file has the layout the editor saves.
  const std::vector<uint8_t> bytes = MakeMapDescriptionFile("m1", "demo", 1, {"demo"});
  const char* path = "data\\map_desc\\m1.def";
  if (!pfs::MakeDir("data\\map_desc") || !pfs::WriteFileAtomic(path, bytes.data(), bytes.size())) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", path);
    return -1;
  }
  return 1;
}
