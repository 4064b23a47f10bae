#pragma once
// Shared helpers of the test suites: a temporary program directory and the output folder.
#include <string>
#include <vector>
#include <cstdint>

namespace testsupport {

// Creates a fresh temporary directory, makes it the program directory of platform/fs and removes
// it again on destruction. In memory, where the machine has /dev/shm, for tests that save many
// times: every saved file is flushed to the disk.
class TempProgramDir {
 public:
  explicit TempProgramDir(bool inMemory = false);
  ~TempProgramDir();
  const std::string& path() const { return path_; }
  // Writes a file below the directory (host '/' separators, parents created).
  void WriteFile(const std::string& rel, const std::string& content) const;
  void WriteFile(const std::string& rel, const std::vector<uint8_t>& content) const;
  std::string ReadFile(const std::string& rel) const;

 private:
  std::string path_;
  std::string oldDir_;
};

// build/test-output/<sub>, created on demand: pictures and logs for a person to look at.
std::string TestOutputDir(const std::string& sub);
// build/test-output itself, and the program directory that `make build` lays out (build/run).
std::string TestOutputRoot();
std::string RunDir();
// A program that the tests' build folder holds beside the test programs (peers, stand-ins).
std::string TestProgram(const std::string& name);
std::string FixturePath(const std::string& rel);
// The whole of a fixture file as bytes; empty when it is missing.
std::string FixtureText(const std::string& rel);
// printf into a string, for the lines of the logs the tests write.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace testsupport
