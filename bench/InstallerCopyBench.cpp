// Installing a 50 MB payload (stored and MSZIP) through the bounded reader and the per-file steps,
// beside libmspack extracting the same cabinet from a plain file with its own file system: the
// installer should reach at least 0.9 of that rate. Both write into /dev/shm where it exists, so
// that the disk does not hide the difference.
#include <benchmark/benchmark.h>
#include <mspack.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CabWriter.h"
#include "installer/InstallerFlow.h"
#include "installer/InstallerState.h"
#include "installer/Payload.h"
#include "platform/cab/Cabinet.h"
#include "platform/registry/Registry.h"

namespace fs = std::filesystem;

namespace {

struct Fixture {
  std::string root;
  std::string payload[2];  // stored, MSZIP
  std::string cabinet[2];
  uint64_t bytes = 0;
};

const Fixture& TheFixture() {
  static Fixture f = [] {
    Fixture x;
    std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/korv-bench-inst-XXXXXX" : "/tmp/korv-bench-inst-XXXXXX";
    if (!mkdtemp(base.data())) std::abort();
    x.root = base;
    std::atexit([] { fs::remove_all(TheFixture().root); });
    // Ten files of 5 MB: text-like runs with noise, so that MSZIP has work on both sides.
    std::vector<cabw::CabFolder> folders(2);
    std::string inf;
    uint32_t seed = 7;
    for (int i = 0; i < 10; ++i) {
      cabw::CabFile file;
      file.name = "file" + std::to_string(i) + ".bin";
      file.data.resize(5 << 20);
      for (size_t k = 0; k < file.data.size(); ++k) {
        seed = seed * 1103515245 + 12345;
        file.data[k] = uint8_t((k % 61 < 40) ? 'a' + k % 23 : seed >> 24);
      }
      x.bytes += file.data.size();
      inf += "[" + file.name + "]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\n";
      folders[1].files.push_back(std::move(file));
    }
    inf = "[@Common]\nTotalSize=" + std::to_string(x.bytes) + "\n" + inf;
    cabw::CabFile setup;
    setup.name = "setup.inf";
    setup.data.assign(inf.begin(), inf.end());
    folders[0].files.push_back(setup);
    const std::string program = x.root + "/program";
    std::ofstream(program) << "program";
    for (int m = 0; m < 2; ++m) {
      std::vector<uint8_t> cab;
      std::string error;
      if (!cabw::BuildCabinet(folders, m ? cabw::Compression::Mszip : cabw::Compression::Stored, &cab, &error))
        std::abort();
      x.cabinet[m] = x.root + (m ? "/m.cab" : "/s.cab");
      std::ofstream(x.cabinet[m], std::ios::binary).write(reinterpret_cast<const char*>(cab.data()), long(cab.size()));
      x.payload[m] = x.root + (m ? "/m-setup" : "/s-setup");
      if (!installer::MakePayload(program, cab, x.payload[m], &error)) std::abort();
    }
    preg::SetRegistryDir(x.root + "/registry");
    setenv("TMPDIR", x.root.c_str(), 1);
    setenv("XDG_DATA_HOME", (x.root + "/xdg").c_str(), 1);
    installer::SetLogSink([](const char*) {});
    pcab::SetLogSink([](const char*) {});
    return x;
  }();
  return f;
}

void BM_InstallerCopy(benchmark::State& state) {
  const Fixture& f = TheFixture();
  const int m = int(state.range(0));
  const std::string dest = f.root + "/dest";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    state.ResumeTiming();
    if (installer::InstallWithoutWindows(f.payload[m], dest) != 8) state.SkipWithError("install failed");
  }
  state.SetBytesProcessed(int64_t(state.iterations() * f.bytes));
  state.SetLabel(m ? "MSZIP" : "stored");
}
BENCHMARK(BM_InstallerCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peer: libmspack's own file system over the plain cabinet, every file to a file.
void BM_LibmspackExtract(benchmark::State& state) {
  const Fixture& f = TheFixture();
  const int m = int(state.range(0));
  const std::string dest = f.root + "/plain";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dest);
    fs::create_directories(dest);
    state.ResumeTiming();
    mscab_decompressor* d = mspack_create_cab_decompressor(nullptr);
    mscabd_cabinet* cab = d->open(d, f.cabinet[m].c_str());
    if (!cab) state.SkipWithError("open failed");
    for (mscabd_file* file = cab ? cab->files : nullptr; file; file = file->next) {
      const std::string out = dest + "/" + file->filename;
      if (d->extract(d, file, out.c_str()) != MSPACK_ERR_OK) state.SkipWithError("extract failed");
    }
    if (cab) d->close(d, cab);
    mspack_destroy_cab_decompressor(d);
  }
  state.SetBytesProcessed(int64_t(state.iterations() * f.bytes));
  state.SetLabel(m ? "MSZIP" : "stored");
}
BENCHMARK(BM_LibmspackExtract)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
