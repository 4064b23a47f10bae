// Reading every file of a 2,000-file archive through FileLibrary beside reading the same files
// loose through platform/fs, and the time to pack such a tree.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "BenchData.h"
#include "platform/fs/Fs.h"
#include "services/FileLibrary.h"

namespace {

// Also the item count of one iteration, so the items-per-second figures of the read and pack cases
// are files per second.
constexpr int kFiles = 2000;
constexpr int kDirs = 20;

// The paths are relative and use backslashes, and bytes sums the sizes as written, which lets a
// read pass prove that it got everything.
struct Tree {
  std::string root;  // program directory: data/dNN/fNNNN.def loose, and the archives
  std::vector<std::string> paths;  // game paths
  size_t bytes = 0;
};

// The first call builds the tree and later calls return the same one. It lives on the heap and is
// not deleted, so the exit handler can still read root when it removes the directory.
const Tree& TheTree() {
  static Tree* t = [] {
    auto* tree = new Tree;
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/korv-bench-XXXXXX";
    tree->root = ::mkdtemp(tmpl);
    std::atexit([] {
      // With an error code, a failed removal does not throw during exit.
      std::error_code ec;
      std::filesystem::remove_all(TheTree().root, ec);
    });
    // A fixed seed keeps the file sizes the same from run to run.
    uint32_t x = 99;
    for (int i = 0; i < kFiles; ++i) {
      int d = i % kDirs;
      char rel[64];
      std::snprintf(rel, sizeof rel, "data/d%02d/f%04d.def", d, i);
      // The zero padding has to match the %02d above: file 27 goes to directory 7, spelled d07 in
      // both. Directories that already exist are left as they are.
      std::filesystem::create_directories(tree->root + "/data/d" + (d < 10 ? "0" : "") + std::to_string(d));
      // Small files of 200 bytes to 6 KB, mostly text.
      size_t size = 200 + benchdata::Next(x) % 6000;
      // Files 0, 4, 8 and so on are binary, a quarter of the tree.
      std::vector<uint8_t> bytes = (i % 4) ? benchdata::TextLike(size, i) : benchdata::BinaryLike(size, i);
      // The temporary stream closes at the end of this statement, so the file is complete before
      // the archives are built.
      std::ofstream(tree->root + "/" + rel, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      std::string game = rel;
      std::replace(game.begin(), game.end(), '/', '\\');
      tree->paths.push_back(game);
      tree->bytes += size;
    }
    // Produces m0.fs and m3.fs from the same files. The archives lie in the root being packed, but
    // their names do not match *.def.
    for (int method : {0, 3}) {
      FileLibrary builder;
      builder.AddRoot(tree->root.c_str(), method == 3 ? FileLibrary::kRootMethod3 : 0, "*.def");
      builder.BuildLibrary((tree->root + "/m" + std::to_string(method) + ".fs").c_str(), 0, nullptr, 0, 65536);
    }
    // The benchmarks name loose files and archives relative to this directory, so they call
    // TheTree() before opening or mounting.
    pfs::SetProgramDir(tree->root);
    return tree;
  }();
  return *t;
}

// buf is not grown here: it must hold the largest file, at most 6199 bytes against the callers'
// 65536.
size_t ReadAllArchived(FileLibrary& lib, const Tree& t, std::vector<uint8_t>& buf) {
  size_t total = 0;
  for (const std::string& p : t.paths) {
    int h = lib.Open(p.c_str());
    int size = lib.GetSize(h);
    total += static_cast<size_t>(lib.Read(h, buf.data(), size));
    lib.Close(h);
  }
  return total;
}

// Same order and same buffer as the archived pass, so the two differ in the file layer alone.
size_t ReadAllLoose(const Tree& t, std::vector<uint8_t>& buf) {
  size_t total = 0;
  for (const std::string& p : t.paths) {
    pfs::File* f = pfs::Open(p.c_str(), pfs::Mode::Read);
    int64_t size = pfs::Size(f);
    total += pfs::Read(f, buf.data(), static_cast<size_t>(size));
    pfs::Close(f);
  }
  return total;
}

// Arg: the archive's method (0 stored, 3 packed in 16 KB blocks).
void BM_ReadArchive2000(benchmark::State& state) {
  const Tree& t = TheTree();
  FileLibrary lib;
  lib.SetPreferArchive(true);  // the loose copies beside it must not win
  // Argument 3 mounts m3.fs. An error raised before the loop makes it run no iterations.
  if (lib.Mount(("m" + std::to_string(state.range(0)) + ".fs").c_str(), 0) != 1) state.SkipWithError("mount failed");
  std::vector<uint8_t> buf(1 << 16);
  for (auto _ : state) {
    if (ReadAllArchived(lib, t, buf) != t.bytes) state.SkipWithError("short read");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_ReadLoose2000(benchmark::State& state) {
  const Tree& t = TheTree();
  std::vector<uint8_t> buf(1 << 16);
  for (auto _ : state) {
    if (ReadAllLoose(t, buf) != t.bytes) state.SkipWithError("short read");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
}

// Both in one run: loose time over archive time (goal >= 2).
void BM_ArchiveOverLoose(benchmark::State& state) {
  const Tree& t = TheTree();
  FileLibrary lib;
  lib.SetPreferArchive(true);
  lib.Mount(("m" + std::to_string(state.range(0)) + ".fs").c_str(), 0);
  std::vector<uint8_t> buf(1 << 16);
  using Clock = std::chrono::steady_clock;
  // Seconds summed over the iterations. The two passes alternate, so a slow spell of the machine
  // tends to hit both sums; 10 ms loose against 4 ms archived gives a ratio of 2.5.
  double archive = 0, loose = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    ReadAllArchived(lib, t, buf);
    auto t1 = Clock::now();
    ReadAllLoose(t, buf);
    auto t2 = Clock::now();
    archive += std::chrono::duration<double>(t1 - t0).count();
    loose += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["speed_ratio"] = loose / archive;
}

void BM_Pack2000(benchmark::State& state) {
  const Tree& t = TheTree();
  std::string out = t.root + "/packed.fs";
  for (auto _ : state) {
    // A fresh builder per iteration, so collecting the files is timed along with packing them.
    FileLibrary builder;
    builder.AddRoot(t.root.c_str(), state.range(0) == 3 ? FileLibrary::kRootMethod3 : 0, "*.def");
    if (builder.BuildLibrary(out.c_str(), 0, nullptr, 0, 65536) != 0) state.SkipWithError("build failed");
  }
  state.SetItemsProcessed(state.iterations() * kFiles);
  // Counts source bytes, not the size of the archive, so both methods are measured against the
  // same amount.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.bytes));
}

}  // namespace

BENCHMARK(BM_ReadArchive2000)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadLoose2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchiveOverLoose)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pack2000)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);
