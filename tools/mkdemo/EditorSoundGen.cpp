// The sound windows list these directories; m1's sources name the same samples.
#include "EditorSoundGen.h"

#include "SoundGen.h"

int GenerateEditorSounds() {
  if (!WriteDemoSound("data\\sounds\\_environment\\surf.wav", {SoundKind::kSurf, 22050, 2, mkdemo::WavFormat::kAdpcm}) ||
      !WriteDemoSound("data\\sounds\\_random\\bird.wav", {SoundKind::kBird}))
    return -1;
  return 2;
}
