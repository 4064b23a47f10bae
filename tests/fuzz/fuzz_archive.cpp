// Archives: a mount that succeeds lists entries that read whole and read, seek and read again in
// pieces; the scenario list is the archive's directory listing.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "scenario/ScenarioList.h"
#include "services/FileLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteFile("r.fs", data, size);
  FileLibrary& lib = theFileLibrary();
  const int rc = lib.Mount("r.fs", 0);
  if (rc != 1) {
    if (lib.MountError().empty()) std::abort();
    return 0;
  }
  for (const FileLibrary::EntryInfo& e : lib.ListEntries()) {
    std::vector<uint8_t> whole;
    const bool read = lib.ReadWholeFile(e.path.c_str(), &whole);
    const int h = lib.Open(e.path.c_str());
    if (h == -1) continue;
    const int length = lib.GetSize(h);
    std::vector<uint8_t> pieces;
    uint8_t buf[999];
    for (int n; (n = lib.Read(h, buf, sizeof buf)) > 0;) pieces.insert(pieces.end(), buf, buf + n);
    // Both ways of reading agree on what the entry holds.
    if (read && (pieces != whole || int(whole.size()) != length)) std::abort();
    lib.Seek(h, length / 2, 0);
    lib.Read(h, buf, sizeof buf);
    lib.Seek(h, -7, 2);
    lib.Read(h, buf, 3);
    lib.Close(h);
  }
  LoadScenarioList("data\\scenarios");
  FreeScenarioList();
  lib.UnmountAll();
  return 0;
}
