// A library with a small block of thread-local storage, loaded at run time: each thread that touches
// it gets a block of dynamic TLS from the heap, as the GL driver's threads do.
#include <cstddef>

namespace {
thread_local char theBlock[24];
}  // namespace

extern "C" __attribute__((visibility("default"))) char* TlsModuleBlock() {
  ++theBlock[0];
  return theBlock;
}

extern "C" __attribute__((visibility("default"))) std::size_t TlsModuleBlockSize() { return sizeof theBlock; }
