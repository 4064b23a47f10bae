// mkcab OUT.cab [--mszip] --folder FILE... [--folder FILE...]: writes a cabinet with one folder per
// --folder. A file is PATH (named by its base name) or NAME=PATH; its date, time and attributes are
// the file's own unless --time "YYYY-MM-DD HH:MM:SS" or --attr N comes before it.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>

#include "CabWriter.h"

namespace {

// Returns 2, the exit code for a bad command line; a file that cannot be read or written gives 1.
int Usage() {
  std::fprintf(stderr,
               "usage: mkcab OUT.cab [--mszip] --folder [--time \"YYYY-MM-DD HH:MM:SS\"] [--attr N] "
               "[NAME=]FILE... [--folder ...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string outPath = argv[1];
  cabw::Compression compression = cabw::Compression::Stored;
  std::vector<cabw::CabFolder> folders;
  // -1 means that no --attr is waiting, so --attr 0 still counts as a value. A pending attribute
  // or time applies to the next file alone and is cleared after it.
  int pendingAttr = -1;
  bool haveTime = false;
  uint16_t pendingDate = 0, pendingTime = 0;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--mszip") {
      compression = cabw::Compression::Mszip;
    } else if (a == "--folder") {
      folders.emplace_back();
    } else if (a == "--attr" && i + 1 < argc) {
      // Base 0 accepts decimal, 0x hex and leading-0 octal; the mask keeps the result from being
      // negative, so it cannot pass for the -1 mark.
      pendingAttr = int(std::strtol(argv[++i], nullptr, 0)) & 0xFFFF;
    } else if (a == "--time" && i + 1 < argc) {
      int y, mo, d, h, mi, s;
      // A DOS date holds the year as seven bits from 1980, hence the range. The year is compared
      // only once all six numbers were read, as y is unset before.
      if (std::sscanf(argv[++i], "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6 || y < 1980 || y > 2107) {
        std::fprintf(stderr, "mkcab: bad time \"%s\"\n", argv[i]);
        return 2;
      }
      pendingDate = cabw::MakeDosDate(y, mo, d);
      pendingTime = cabw::MakeDosTime(h, mi, s);
      haveTime = true;
    } else if (a.rfind("--", 0) == 0) {
      // An --attr or --time that is the last argument also ends here, because the tests above need
      // a value behind it.
      return Usage();
    } else {
      if (folders.empty()) return Usage();
      cabw::CabFile f;
      std::string path = a;
      const size_t eq = a.find('=');
      // The first = splits: a=b=c is stored as a and read from b=c, so a path with = in it needs a
      // NAME.
      if (eq != std::string::npos) {
        f.name = a.substr(0, eq);
        path = a.substr(eq + 1);
      } else {
        const size_t slash = a.find_last_of('/');
        f.name = slash == std::string::npos ? a : a.substr(slash + 1);
      }
      std::ifstream in(path, std::ios::binary);
      struct stat st;
      if (!in || stat(path.c_str(), &st) != 0) {
        std::fprintf(stderr, "mkcab: cannot read %s\n", path.c_str());
        return 1;
      }
      f.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (haveTime) {
        f.dosDate = pendingDate;
        f.dosTime = pendingTime;
      } else {
        struct tm t;
        localtime_r(&st.st_mtime, &t);
        f.dosDate = cabw::MakeDosDate(t.tm_year + 1900 < 1980 ? 1980 : t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        f.dosTime = cabw::MakeDosTime(t.tm_hour, t.tm_min, t.tm_sec);
      }
      // 0x20 is the archive bit; a file without owner write permission gets the read-only bit too,
      // 0x21.
      f.attributes = pendingAttr >= 0 ? uint16_t(pendingAttr) : uint16_t((st.st_mode & 0200) ? 0x20 : 0x21);
      pendingAttr = -1;
      haveTime = false;
      folders.back().files.push_back(std::move(f));
    }
  }
  std::string error;
  if (!cabw::WriteCabinetFile(outPath, folders, compression, &error)) {
    std::fprintf(stderr, "mkcab: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
