// mkdemo: writes the binary files of the demo data set into a staging tree that already holds the
// text sources of data-src/ (the template models follow the def files); `make data` then packs it
// with fspack.
#include <cstdio>
#include <string>

#include "BriefingGen.h"
#include "ChannelIconGen.h"
#include "CursorGen.h"
#include "CutsceneGen.h"
#include "LayoutGen.h"
#include "DuelIslesGen.h"
#include "EditorDataGen.h"
#include "EditorSoundGen.h"
#include "MapDescGen.h"
#include "EditorTerrainDataGen.h"
#include "ScenarioIconGen.h"
#include "FontGen.h"
#include "GuiArtGen.h"
#include "HudWindowArtGen.h"
#include "MinimapArtGen.h"
#include "IsleGen.h"
#include "MissionGen.h"
#include "TubesGen.h"
#include "ModelGen.h"
#include "OverlayArtGen.h"
#include "SidebarArtGen.h"
#include "SkyGen.h"
#include "SliderArtGen.h"
#include "SlideshowGen.h"
#include "SoundGen.h"
#include "StartupLogoGen.h"
#include "PlayerLogoGen.h"
#include "TemplateModelGen.h"
#include "TerrainExtrasGen.h"
#include "ParticleGen.h"
#include "ProducerModelsGen.h"
#include "TextureGen.h"
#include "TileGen.h"
#include "platform/fs/Fs.h"

// Checks its single argument, makes that directory the base for all output, and then runs the
// generators one after another, adding up how many files they report. The first checked generator
// that returns a negative number ends the run with status 1, and the total is printed only when
// the run gets to its end. Nothing is rolled back on failure, so files written by earlier steps
// stay in the staging tree.
int main(int argc, char** argv) {
  // Exactly one argument is accepted. Wrong usage returns 2 while a failed run returns 1, so a
  // calling script can tell the two apart.
  if (argc != 2) {
    std::fprintf(stderr, "usage: mkdemo STAGING_DIR\n");
    return 2;
  }
  const std::string staging = argv[1];
  // The staging directory itself must exist already; only the data directory below it is created
  // here.
  if (!pfs::IsHostDirectory(staging)) {
    std::fprintf(stderr, "mkdemo: \"%s\" is not a directory\n", staging.c_str());
    return 1;
  }
  // This has to come before MakeDir and the generators, because they name their output by relative
  // paths such as "data", which are resolved against this directory.
  pfs::SetProgramDir(staging);
  if (!pfs::MakeDir("data")) {
    std::fprintf(stderr, "mkdemo: cannot create \"%s/data\"\n", staging.c_str());
    return 1;
  }
  // Generators of fonts, textures, meshes, terrain and sounds are added here as their readers
  // arrive; each writes below staging/data.
  int written = 0;
  written += GenerateFonts();
  written += GenerateTextures();
  // The pattern for the steps below: n lives only inside its own if statement, and a negative
  // result returns before it can be added. With 30 files so far, a result of 12 makes 42, 0 counts
  // as success and leaves 30, and -1 ends the program. A new generator should follow the same
  // contract and return a count or a negative number.
  if (int n = GenerateModels(); n >= 0) written += n; else return 1;
  // The shipyard's own models first: the template models leave an existing model alone.
  if (int n = GenerateProducerModels(); n >= 0) written += n; else return 1;
  if (int n = GenerateTemplateModels(); n >= 0) written += n; else return 1;
  if (int n = GenerateDemoIsle(); n >= 0) written += n; else return 1;
  if (int n = GenerateDuelIsles(); n >= 0) written += n; else return 1;
  if (int n = GenerateRingIsles(); n >= 0) written += n; else return 1;
  if (int n = GenerateTileSets(); n >= 0) written += n; else return 1;
  if (int n = GenerateSky(); n >= 0) written += n; else return 1;
  if (int n = GenerateMissionSkies(); n >= 0) written += n; else return 1;
  if (int n = GenerateOverlayArt(); n >= 0) written += n; else return 1;
  if (int n = GenerateTerrainExtras(); n >= 0) written += n; else return 1;
  if (int n = GenerateParticleTextures(); n >= 0) written += n; else return 1;
  if (int n = GenerateSounds(); n >= 0) written += n; else return 1;
  if (int n = GenerateGuiArt(); n >= 0) written += n; else return 1;
  if (int n = GenerateSidebarArt(); n >= 0) written += n; else return 1;
  if (int n = GenerateHudWindowArt(); n >= 0) written += n; else return 1;
  if (int n = GenerateMinimapArt(); n >= 0) written += n; else return 1;
  if (int n = GenerateCursors(); n >= 0) written += n; else return 1;
  if (int n = GenerateLayouts(); n >= 0) written += n; else return 1;
  if (int n = GenerateSliderArt(); n >= 0) written += n; else return 1;
  if (int n = GenerateDemoMission(); n >= 0) written += n; else return 1;
  // The three tube generators all write files named "eaipaths" plus a number, but into different
  // mission directories, so none replaces the nets of another.
  if (int n = GenerateDemoTubes(); n >= 0) written += n; else return 1;
  if (int n = GenerateDuelTubes(); n >= 0) written += n; else return 1;
  if (int n = GenerateMultiTubes(); n >= 0) written += n; else return 1;
  if (int n = GenerateEditorData(); n >= 0) written += n; else return 1;
  if (int n = GenerateEditorSounds(); n >= 0) written += n; else return 1;
  if (int n = GenerateMapDescriptions(); n >= 0) written += n; else return 1;
  if (int n = GenerateEditorTerrainData(); n >= 0) written += n; else return 1;
  if (int n = GenerateBriefingData(); n >= 0) written += n; else return 1;
  if (int n = GenerateScenarioIcon(); n >= 0) written += n; else return 1;
  if (int n = GenerateChannelIcons(); n >= 0) written += n; else return 1;
  if (int n = GenerateSecondSkin(); n >= 0) written += n; else return 1;
  if (int n = GenerateSlideshow(); n >= 0) written += n; else return 1;
  if (int n = GenerateStartupLogos(); n >= 0) written += n; else return 1;
  if (int n = GenerateCutscenes(); n >= 0) written += n; else return 1;
  if (int n = GeneratePlayerLogos(); n >= 0) written += n; else return 1;
  // The total is the sum of what the generators returned, not a count of the files in the tree, so
  // the text sources already staged there are not part of it.
  std::printf("mkdemo: %d generated files in %s\n", written, staging.c_str());
  return 0;
}
