/*
 * Writes one small marker picture per table entry and counts them: first a thumbnail into each
 * template's own directory, then the work tiles into a single shared one. A directory is made
 * before the picture that goes into it. The first failure ends the run with -1 and leaves the
 * pictures already written on disk.
 */
#include "EditorDataGen.h"

#include <cstdio>
#include <string>

#include "TgaWriter.h"
#include "platform/fs/Fs.h"

namespace {

constexpr int kThumbSize = 32;

// A flat colour with a darker frame and a light diagonal, so that orientation shows.
bool WritePicture(const std::string& path, unsigned colour) {
  return mkdemo::WriteTga(path, kThumbSize, kThumbSize, 24, [colour](int x, int y) {
    // The mask drops the bit each channel shifts into its neighbour, so every channel is halved:
    // 0xFFC04030 gives 0x602018.
    if (x == 0 || y == 0 || x == kThumbSize - 1 || y == kThumbSize - 1) return (colour >> 1) & 0x7F7F7Fu;
    if (x == y) return 0xFFF0F0F0u;
    return colour;
  });
}

}  // namespace

int GenerateEditorData() {
  int written = 0;
  for (const DemoThumbnail& t : kDemoThumbnails) {
    if (!pfs::MakeDir(t.dir)) {
      std::fprintf(stderr, "mkdemo: cannot create %s\n", t.dir);
      return -1;
    }
    if (!WritePicture(std::string(t.dir) + "\\thumbnail.tga", t.colour)) return -1;
    ++written;
  }
  const char* work = "data\\tiles\\default\\tilesets.work";
  if (!pfs::MakeDir(work)) {
    std::fprintf(stderr, "mkdemo: cannot create %s\n", work);
    return -1;
  }
  for (const DemoThumbnail& t : kDemoWorkTiles) {
    if (!WritePicture(std::string(work) + "\\" + t.dir + ".tga", t.colour)) return -1;
    ++written;
  }
  return written;
}
