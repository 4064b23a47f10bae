/*
 * Writes a text file with three colour numbers, one per line, and a small grey picture computed
 * byte by byte from a formula in the header. Both target directories are made first, and a failure
 * at any step returns -1, so the text file can exist without the picture.
 */
#include "EditorTerrainDataGen.h"

#include <cstdio>
#include <string>

#include "platform/fs/Fs.h"
#include "services/TgaImage.h"

namespace {

bool MakeDirs(const std::string& path) {
  std::string part;
  for (size_t i = 0; i <= path.size(); ++i) {
    // Testing before the append keeps the backslash off the end: "data\editor\brushes" makes
    // "data", then "data\editor", then the whole path, parents first.
    if ((i == path.size() || path[i] == '\\') && !pfs::MakeDir(part.c_str())) {
      std::fprintf(stderr, "mkdemo: cannot create %s\n", part.c_str());
      return false;
    }
    if (i < path.size()) part += path[i];
  }
  return true;
}

}  // namespace

int GenerateEditorTerrainData() {
  const std::string templates = "data\\editor\\templates\\coloring", brushes = "data\\editor\\brushes";
  if (!MakeDirs(templates) || !MakeDirs(brushes)) return -1;

  char text[64];
  const int n = std::snprintf(text, sizeof text, "%d\n%d\n%d\n", kDemoColorTemplateRgb[0], kDemoColorTemplateRgb[1],
                              kDemoColorTemplateRgb[2]);
  const std::string tpl = templates + "\\" + kDemoColorTemplate + ".tpl";
  if (!pfs::WriteFileAtomic(tpl.c_str(), text, size_t(n))) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", tpl.c_str());
    return -1;
  }

  TgaHeader hd;
  hd.imageType = 3;  // grey
  hd.width = kDemoBrushWidth;
  hd.height = kDemoBrushHeight;
  hd.bitsPerPixel = 8;
  hd.descriptor = TgaHeader::kTopDown;
  TgaImage image;
  image.Create(hd);
  // The middle column falls 4, 3, 2, 1, 0 down the rows; the top left corner gets 2.
  for (int y = 0; y < kDemoBrushHeight; ++y)
    for (int x = 0; x < kDemoBrushWidth; ++x) image.Pixels()[y * kDemoBrushWidth + x] = DemoBrushByte(x, y);
  const std::string tga = brushes + "\\" + kDemoBrush + ".tga";
  if (image.Save(tga.c_str()) != TgaImage::kOk) {
    std::fprintf(stderr, "mkdemo: cannot write %s\n", tga.c_str());
    return -1;
  }
  return 2;
}
