/*
 * Parses the binary map description files of one directory and finds the one that belongs to a map
 * name. ReadMapDescription pulls the fields through a Reader in file order into a local record;
 * the first field that fails stops the rest, and the caller's record stays as it was.
 * FindMapDescription reads the files anew on each call until a name matches. Neither function
 * touches the record behind theMapDescription unless the caller passes it in.
 */
#include "net/MapDescription.h"

#include <string>

#include "platform/app/CodePage.h"
#include "platform/fs/Fs.h"
#include "services/CLogManager.h"
#include "services/FileLibrary.h"
#include "services/StrDup.h"

namespace {

constexpr const char* kMapDescDir = "data\\map_desc";

// Letters of the code page: ASCII and the Latin-1 half, whose cases lie 0x20 apart.
uint8_t Lower(uint8_t c) {
  // 0xD7 is the multiplication sign and 0xF7, 0x20 above it, the division sign; they sit among the
  // letters but are no case pair.
  if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return uint8_t(c + 0x20);
  return c;
}
uint8_t Upper(uint8_t c) {
  // 0xDF and 0xFF stay outside the range: their capitals do not lie 0x20 below them in Latin-1.
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return uint8_t(c - 0x20);
  return c;
}

// "nORTH cape" -> "North cape".
void Normalise(std::string* name) {
  for (size_t i = 0; i < name->size(); ++i) {
    const uint8_t c = static_cast<uint8_t>((*name)[i]);
    (*name)[i] = static_cast<char>(i == 0 ? Upper(c) : Lower(c));
  }
}

class Reader {
 public:
  Reader(pfs::File* f, const char* path) : f_(f), path_(path) {}

  bool Byte(uint8_t* out) {
    if (pfs::Read(f_, out, 1) == 1) return true;
    return Fail("the file ends early");
  }

  // One string up to and including its zero unit, converted to the code page.
  bool String(std::string* out, const char* what) {
    out->clear();
    // The zero test comes before the limit, so 127 units and a zero pass, while a 128th nonzero
    // unit fails.
    for (int n = 0;; ++n) {
      uint8_t b[2];
      if (pfs::Read(f_, b, 2) != 2) return Fail("the file ends inside a string");
      const uint32_t unit = uint32_t(b[0]) | uint32_t(b[1]) << 8;
      if (unit == 0) return true;
      if (n >= MapDescription::kMaxUnits) {
        LogGeneral("ReadMapDescription: %s: the %s is longer than %d units\n", path_, what, MapDescription::kMaxUnits);
        return false;
      }
      const int ch = papp::ToCodePage(unit);
      if (ch < 0) {
        LogGeneral("ReadMapDescription: %s: the %s holds the unit 0x%04x, which the code page lacks\n", path_, what,
                   unit);
        return false;
      }
      out->push_back(static_cast<char>(ch));
    }
  }

 private:
  bool Fail(const char* why) {
    LogGeneral("ReadMapDescription: %s: %s\n", path_, why);
    return false;
  }
  pfs::File* f_;
  const char* path_;
};

}  // namespace

MapDescription& theMapDescription() {
  static MapDescription description;
  return description;
}

int ReadMapDescription(const char* path, MapDescription* out) {
  if (!path || !out) return -1;
  pfs::File* f = pfs::Open(path, pfs::Mode::Read);
  if (!f) {
    LogGeneral("ReadMapDescription: cannot open %s\n", path);
    return -1;
  }
  Reader in(f, path);
  MapDescription d;
  uint8_t count = 0;
  // The order of the calls is the layout of the file: each one moves the file position on, and &&
  // stops at the first failure.
  bool ok = in.String(&d.mapName, "map name") && in.String(&d.setName, "map set name") && in.Byte(&d.modes) &&
            in.Byte(&d.reserved) && in.Byte(&count);
  // With a count of 10, for example, eight names are read and the last two stay unread in the
  // file.
  if (ok && count > MapDescription::kMaxPlayers) {
    LogGeneral("ReadMapDescription: %s: %d players, the first %d kept\n", path, count, MapDescription::kMaxPlayers);
    count = MapDescription::kMaxPlayers;
  }
  for (int i = 0; ok && i < count; ++i) {
    ok = in.String(&d.islandNames[static_cast<size_t>(i)], "island name");
    if (ok) Normalise(&d.islandNames[static_cast<size_t>(i)]);
  }
  // Success and failure both pass here, so the file is closed before the early return.
  pfs::Close(f);
  if (!ok) return -1;
  d.playerCount = count;
  *out = d;
  return count;
}

bool FindMapDescription(const char* mapName, MapDescription* out) {
  if (!mapName || !out) return false;
  FileLibrary& lib = theFileLibrary();
  FileFindState* state = nullptr;
  while (lib.FindFiles(kMapDescDir, "*.def", &state)) {
    const std::string path = std::string(kMapDescDir) + "\\" + FileLibrary::FindName(state);
    MapDescription d;
    if (ReadMapDescription(path.c_str(), &d) < 0) continue;
    if (StrCmpNoCase(d.mapName.c_str(), mapName) != 0) continue;
    // A match leaves the loop while the search is still open, so it is closed by hand.
    FileLibrary::FindClose(&state);
    *out = d;
    return true;
  }
  return false;
}
