/*
 * Copies the screen into a TGA file by way of a temporary file, which takes the final name when
 * pfs::Commit succeeds. The header is written before the screen is locked, and the lock is held
 * until the last row is out, so an exit between those points has to unlock first.
 */
#include "scenario/Screenshot.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/RunFrame.h"
#include "platform/fs/Fs.h"
#include "render/Cr2D.h"
#include "render/CrDevice.h"
#include "screens/GameView.h"
#include "services/CLogManager.h"
#include "services/TgaImage.h"

namespace {

// Closes and removes the unfinished temp file, so that no partial picture is left.
int Abandon(pfs::File* f, const std::string& temp, const char* name, const char* what, int code) {
  pfs::Close(f);
  pfs::Delete(temp.c_str());
  LogGeneral("SaveScreenshot: %s of %s cannot be written\n", what, name);
  return code;
}

}  // namespace

int SaveScreenshot(int frame) {
  theGameView().screenshotRequest = false;
  char name[32];
  if (frame == -1) {
    int n = 0;
    for (; n < 1000; ++n) {
      std::snprintf(name, sizeof name, "sshot%04d.tga", n);
      if (!pfs::Exists(name)) break;
    }
    if (n == 1000) return -1;
  } else {
    std::snprintf(name, sizeof name, "frame%04d.tga", frame);
  }
  int width = 0, height = 0;
  crGetScreenSize(&width, &height);
  // The TGA header stores both sizes in 16 bits; a width of 65536 would be cut to 0 by the casts
  // below.
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) {
    LogGeneral("SaveScreenshot: the screen cannot be read for %s\n", name);
    return -3;
  }
  // Written beside the target and renamed over it once whole.
  const std::string temp = std::string(name) + ".tmp";
  pfs::File* f = pfs::Open(temp.c_str(), pfs::Mode::Write);
  if (!f) {
    LogGeneral("SaveScreenshot: cannot create %s\n", name);
    return -10;
  }
  TgaHeader h;
  // Type 2 is uncompressed true colour, which fits the plain 24-bit rows written below.
  h.imageType = 2;
  h.width = uint16_t(width);
  h.height = uint16_t(height);
  h.bitsPerPixel = 24;
  uint8_t header[TgaHeader::kSize];
  h.Encode(header);
  if (pfs::Write(f, header, sizeof header) != sizeof header) return Abandon(f, temp, name, "the header", -2);
  if (crLockScreen() != 0) {
    // The temporary file already holds the header, so it is closed and deleted on this way out
    // too.
    pfs::Close(f);
    pfs::Delete(temp.c_str());
    LogGeneral("SaveScreenshot: the screen cannot be read for %s\n", name);
    return -3;
  }
  // One row without padding: a width of 640 makes 1920 bytes. The buffer is reused for each row.
  std::vector<uint8_t> row(size_t(width) * 3);
  // Bottom row first, blue, green, red.
  for (int y = height - 1; y >= 0; --y) {
    uint8_t* out = row.data();
    for (int x = 0; x < width; ++x) {
      uint8_t r, g, b;
      crGetScreenPixel(x, y, &r, &g, &b);
      *out++ = b;
      *out++ = g;
      *out++ = r;
    }
    if (pfs::Write(f, row.data(), row.size()) != row.size()) {
      // Abandon handles just the file, so the screen is unlocked before it is called.
      crUnlockScreen();
      return Abandon(f, temp, name, "a row", -4);
    }
  }
  crUnlockScreen();
  if (!pfs::Commit(f, temp.c_str(), name)) {
    LogGeneral("SaveScreenshot: %s cannot be written\n", name);
    return -4;
  }
  return 0;
}
