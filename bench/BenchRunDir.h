#pragma once
// The program directory the benchmarks read the demo data from: KORV_RUN_DIR, else build/run.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace benchsupport {

inline std::string RunDir() {
  const char* env = std::getenv("KORV_RUN_DIR");
  return std::filesystem::absolute(env && *env ? env : "build/run").string();
}

}  // namespace benchsupport
