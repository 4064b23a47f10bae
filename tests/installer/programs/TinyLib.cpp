// A small shared library for the installer's tests: versioned by the build (version notes), and,
// with INST_REGISTER set, exporting the registration entry points.
#include <cstdint>

#ifdef INST_REGISTER
#if INST_REGISTER > 0
#include "platform/registry/Registry.h"
#endif

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer() {
#if INST_REGISTER < 0
  return int32_t(0x80004005);
#else
  // The library keeps its own registry layer: it finds the test's registry through the environment.
  preg::CreateKey(preg::Root::LocalMachine, "Software\\Korvane\\RegisterTest");
  return preg::SetDword(preg::Root::LocalMachine, "Software\\Korvane\\RegisterTest", "Registered", 1) ? 0
                                                                                                     : int32_t(0x80004005);
#endif
}

extern "C" __attribute__((visibility("default"))) int32_t DllUnregisterServer() {
#if INST_REGISTER > 0
  preg::SetDword(preg::Root::LocalMachine, "Software\\Korvane\\RegisterTest", "Registered", 0);
#endif
  return 0;
}
#endif

extern "C" __attribute__((visibility("default"))) int InstTinyLibValue() { return 42; }
