// fspack: packs a directory tree into a file library archive, lists one, prints one file of it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"

namespace {

// The builder's questions become errors on stderr; the build goes on collecting so that every
// duplicate is reported, then fails.
class PackLibrary : public FileLibrary {
 protected:
  bool OnBuildMessage(const char* title, const char* text, bool) override {
    std::fprintf(stderr, "fspack: %s:\n%s\n", title, text);
    return true;
  }
};

// Exit code 2 stands for a wrong command line, against 1 for a job that failed.
int Usage() {
  std::fprintf(stderr,
               "usage: fspack pack ARCHIVE DIR [--method 0|1|2|3]\n"
               "       fspack list ARCHIVE\n"
               "       fspack cat ARCHIVE PATH\n");
  return 2;
}

const char* BuildError(int rc) {
  switch (rc) {
    case FileLibrary::kBuildNoRoots: return "nothing to pack";
    case FileLibrary::kBuildCancelled: return "cancelled";
    case FileLibrary::kBuildNotCreated: return "the archive cannot be created";
    case FileLibrary::kBuildDuplicates: return "the same file names were found";
    case FileLibrary::kBuildDiskFull: return "writing the archive failed";
    case FileLibrary::kBuildSourceUnreadable: return "a source file cannot be read";
    default: return "unknown error";
  }
}

int Pack(const char* archive, const char* dir, int method) {
  if (!pfs::IsHostDirectory(dir)) {
    std::fprintf(stderr, "fspack: \"%s\" is not a directory\n", dir);
    return 1;
  }
  // Indexed by method, which must be 0 to 3; main checks that before the call. Method 0 sets no
  // flag.
  static const int kFlags[] = {0, FileLibrary::kRootMethod1, FileLibrary::kRootMethod2, FileLibrary::kRootMethod3};
  PackLibrary lib;
  lib.AddRoot(dir, kFlags[method]);
  int rc = lib.BuildLibrary(archive, 0, nullptr, 0, 65536);
  if (rc != FileLibrary::kBuildOk) {
    std::fprintf(stderr, "fspack: packing \"%s\" into \"%s\" failed: %s (%d)\n", dir, archive, BuildError(rc), rc);
    return 1;
  }
  return 0;
}

// Mounting reports success as 1, not 0. Only result 7 gets a message of its own; the others share
// one.
bool MountOrSay(FileLibrary& lib, const char* archive) {
  // Only the archive itself: no loose files beside it take part.
  lib.SetPreferArchive(true);
  int rc = lib.MountHostFile(archive, 0);
  if (rc == 1) return true;
  std::fprintf(stderr, "fspack: cannot read archive \"%s\": %s\n", archive,
               rc == 7 ? "wrong version" : "missing, unreadable or broken");
  return false;
}

int List(const char* archive) {
  FileLibrary lib;
  if (!MountOrSay(lib, archive)) return 1;
  for (const FileLibrary::EntryInfo& e : lib.ListEntries())
    std::printf("%d %10u %10u  %s\n", e.method, e.storedSize, e.unpackedSize, e.path.c_str());
  return 0;
}

int Cat(const char* archive, const char* path) {
  FileLibrary lib;
  if (!MountOrSay(lib, archive)) return 1;
  // Asked before Open, so that a path the archive lacks gets its own message and not the general
  // one for a failed open.
  if (!lib.IsArchived(path)) {
    std::fprintf(stderr, "fspack: \"%s\" is not in \"%s\"\n", path, archive);
    return 1;
  }
  int h = lib.Open(path);
  if (h == -1) {
    std::fprintf(stderr, "fspack: cannot open \"%s\"\n", path);
    return 1;
  }
  // Static, which keeps the 64 KB off the stack.
  static char buf[65536];
  int n;
  // A positive result is a count of bytes. Anything else ends the loop and stays in n for the
  // check after it.
  while ((n = lib.Read(h, buf, sizeof buf)) > 0) {
    if (std::fwrite(buf, 1, static_cast<size_t>(n), stdout) != static_cast<size_t>(n)) {
      std::fprintf(stderr, "fspack: writing to stdout failed\n");
      return 1;
    }
  }
  lib.Close(h);
  // -2 is the one result that means the regular end of the file; 0 or -1 here means damage. The
  // bytes read before it have already been written, so a caller must go by the exit code and not
  // by the presence of output.
  if (n != -2) {
    std::fprintf(stderr, "fspack: \"%s\" is damaged in \"%s\"\n", path, archive);
    return 1;
  }
  // stdout is buffered, so a write error such as a full disk may show up only at this flush.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Ensures that argv[1] and argv[2] exist, since even the shortest command names an archive.
  if (argc < 3) return Usage();
  std::string cmd = argv[1];
  if (cmd == "pack" && (argc == 4 || argc == 6)) {
    int method = 3;
    if (argc == 6) {
      // The length test refuses an empty argument and one like "12", so a single digit is left and
      // '2' - '0' gives 2.
      if (std::strcmp(argv[4], "--method") != 0 || std::strlen(argv[5]) != 1 || argv[5][0] < '0' || argv[5][0] > '3')
        return Usage();
      method = argv[5][0] - '0';
    }
    return Pack(argv[2], argv[3], method);
  }
  if (cmd == "list" && argc == 3) return List(argv[2]);
  if (cmd == "cat" && argc == 4) return Cat(argv[2], argv[3]);
  return Usage();
}
