// The installer's payload: any bytes as an installer file (the trailer at its end), through the
// payload finder, the bounded reader and libmspack's file list, every file extracted into a memory
// sink. Either refused, or a file list whose reads stay inside the cabinet's bytes. Nothing is
// written anywhere but the sink.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ScratchFile.h"
#include "installer/InstallerState.h"
#include "installer/Payload.h"
#include "platform/cab/Cabinet.h"

namespace {

const std::string& Path() { return fuzz::ScratchFile("payload"); }

// Counts the bytes; a file is stopped once a generous total is reached (a tiny input may claim
// gigabytes of repeated blocks).
struct Sink : pcab::Output {
  uint64_t total = 0;
  int Write(const void*, int count) override {
    if (count < 0) std::abort();
    total += uint64_t(count);
    return total > (64u << 20) ? -1 : count;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = (pcab::SetLogSink([](const char*) {}), installer::SetLogSink([](const char*) {}), true);
  (void)quiet;
  fuzz::WriteScratchFile(Path(), data, size);
  installer::PayloadRange range;
  if (!installer::FindPayload(Path(), &range)) return 0;
  if (range.cabinetBegin > range.cabinetEnd || range.cabinetEnd > size) std::abort();
  pcab::Cabinet cab;
  if (!cab.Open(Path(), range.cabinetBegin, range.cabinetEnd)) return 0;
  Sink sink;
  for (size_t i = 0; i < cab.Files().size(); ++i) {
    const pcab::FileEntry& e = cab.Files()[i];
    if (e.folder < 0 || e.folder >= cab.FolderCount()) std::abort();
    Sink one;
    if (cab.Extract(i, &one) && one.total != e.size) std::abort();  // a whole file has its size
    sink.total += one.total;
    if (sink.total > (256u << 20)) break;
  }
  return 0;
}
