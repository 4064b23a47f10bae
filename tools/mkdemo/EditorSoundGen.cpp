// The sound windows list these directories; m1's sources name the same samples.
#include "EditorSoundGen.h"

#include <cstdio>
#include <string>

#include "SoundGen.h"
#include "platform/fs/Fs.h"

int GenerateEditorSounds() {
  const std::vector<uint8_t> wav = DemoSilentWav();
  int n = 0;
  for (const char* path : {"data\\sounds\\_environment\\surf.wav", "data\\sounds\\_random\\bird.wav"}) {
    const std::string file = path;
    if (!pfs::MakeDir(file.substr(0, file.rfind('\\')).c_str()) || !pfs::WriteFileAtomic(path, wav.data(), wav.size())) {
      std::fprintf(stderr, "mkdemo: cannot write %s\n", path);
      return -1;
    }
    ++n;
  }
  return n;
}
