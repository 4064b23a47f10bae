/*
 * Gives tests a throwaway program directory, file access below it, an output folder, fixture
 * contents and printf-style strings. The directory's constructor redirects the program directory
 * and its destructor puts the old one back, so nested instances must end in reverse order.
 */
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

#include "platform/fs/Fs.h"

namespace testsupport {

TempProgramDir::TempProgramDir(bool inMemory) {
  std::string tmpl = (inMemory && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/korv-test-XXXXXX");
  // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer. On failure
  // the throw comes before the program directory is changed.
  char* p = ::mkdtemp(tmpl.data());
  if (!p) throw std::runtime_error("mkdtemp failed");
  path_ = p;
  oldDir_ = pfs::ProgramDir();
  pfs::SetProgramDir(path_);
}

TempProgramDir::~TempProgramDir() {
  pfs::SetProgramDir(oldDir_);
  // With an error code, a failed removal is ignored rather than thrown out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempProgramDir::WriteFile(const std::string& rel, const std::string& content) const {
  std::filesystem::path p = std::filesystem::path(path_) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

void TempProgramDir::WriteFile(const std::string& rel, const std::vector<uint8_t>& content) const {
  WriteFile(rel, std::string(content.begin(), content.end()));
}

// A file that cannot be opened reads as an empty string.
std::string TempProgramDir::ReadFile(const std::string& rel) const {
  std::ifstream in(std::filesystem::path(path_) / rel, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string TestOutputDir(const std::string& sub) {
  std::filesystem::path p = std::filesystem::path(TestOutputRoot()) / sub;
  std::filesystem::create_directories(p);
  return p.string();
}


std::string FixtureText(const std::string& rel) {
  std::ifstream in(FixturePath(rel), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Format(const char* format, ...) {
  va_list args, again;
  va_start(args, format);
  va_copy(again, args);
  // The first call only measures and uses up args, hence the copy for the second. An encoding
  // error gives an empty string.
  std::string line(size_t(std::max(0, std::vsnprintf(nullptr, 0, format, args))), '\0');
  std::vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  va_end(args);
  return line;
}

}  // namespace testsupport
