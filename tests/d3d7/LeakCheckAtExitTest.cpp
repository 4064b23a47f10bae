// The leak check at the end of a program with the GL layer, in the sanitizer build. A block of a
// loaded library's dynamic TLS that starts 16 bytes into a page stopped the checker's tracer after a
// passing test ("Tracer caught signal 11"), as the GL driver's threads' blocks did; this test places
// such a block in a thread that lives until the end, where the check runs.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
using Block = char* (*)();
using BlockSize = std::size_t (*)();

std::mutex theMutex;
std::condition_variable theChange;
int theAnswer = 0;  // 1 placed, -1 missed

// Blocks of the TLS block's size until the next one starts 16 bytes into a page, then the thread's
// TLS block. A thread that placed it stays until the process ends.
void Place(Block block, std::size_t size) {
  std::vector<void*> kept;
  kept.reserve(8192);
  for (int i = 0; i < 8192; ++i) {
    kept.push_back(std::malloc(size));
    if (kept.size() < 2) continue;
    const auto last = reinterpret_cast<std::intptr_t>(kept.back());
    const std::intptr_t next = last + (last - reinterpret_cast<std::intptr_t>(kept[kept.size() - 2]));
    if (next % 4096 == 16) break;
  }
  const bool placed = reinterpret_cast<std::uintptr_t>(block()) % 4096 == 16;
  for (void* p : kept) std::free(p);
  {
    std::lock_guard<std::mutex> lock(theMutex);
    theAnswer = placed ? 1 : -1;
  }
  theChange.notify_all();
  while (placed) pause();
}
#endif

TEST(LeakCheckAtExit, ADynamicTlsBlockAtAPagesStartLeavesTheTracerWhole) {
#if !defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "only the sanitizer build checks for leaks";
#else
  void* lib = dlopen(KORV_TLS_MODULE, RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  auto block = reinterpret_cast<Block>(dlsym(lib, "TlsModuleBlock"));
  auto size = reinterpret_cast<BlockSize>(dlsym(lib, "TlsModuleBlockSize"));
  ASSERT_TRUE(block && size);
  bool placed = false;
  for (int attempt = 0; attempt < 32 && !placed; ++attempt) {
    {
      std::lock_guard<std::mutex> lock(theMutex);
      theAnswer = 0;
    }
    std::thread(Place, block, size()).detach();
    std::unique_lock<std::mutex> lock(theMutex);
    theChange.wait(lock, [] { return theAnswer != 0; });
    placed = theAnswer == 1;
  }
  // The check itself comes when the process ends: without its mend the tracer dies there and the
  // process ends with the checker's error instead of 0.
  ASSERT_TRUE(placed) << "no TLS block 16 bytes into a page";
#endif
}

}  // namespace
