#include "gui/ConfigFile.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/fs/Fs.h"
#include "services/CLogManager.h"
#include "services/StartupProfile.h"

void (*ConfigFileBeforeRename)() = nullptr;

namespace {

constexpr const char* kConfigDir = "save\\config";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The folder is made at start-up; a test or a fresh program directory may not have it yet.
void EnsureConfigDir() {
  if (!pfs::IsDirectory(kConfigDir)) {
    pfs::MakeDir("save");
    pfs::MakeDir(kConfigDir);
  }
}

}  // namespace

bool IsConfigFilePath(const char* path) {
  if (!path) return false;
  // "save", a separator, "config", a separator, either separator as the file layer takes them.
  if (strncasecmp(path, "save", 4) != 0 || !IsSeparator(path[4]) || strncasecmp(path + 5, "config", 6) != 0 ||
      !IsSeparator(path[11]))
    return false;
  const char* name = path + 12;
  const size_t n = std::strlen(name);
  if (n == 0 || n > 64 || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  for (const char* c = name; *c; ++c)
    if (IsSeparator(*c) || *c == ':' || static_cast<unsigned char>(*c) < 32 || *c == 127) return false;
  return true;
}

int ReadConfigLine(const char* path, std::string* line) {
  line->clear();
  if (!IsConfigFilePath(path)) {
    LogGeneral("Config file refused: %s\n", path ? path : "(null)");
    return -1;
  }
  pfs::File* f = pfs::Open(path, pfs::Mode::Read);
  if (!f) {
    EnsureConfigDir();
    // Append creates the file without cutting one that appeared meanwhile.
    pfs::File* created = pfs::Open(path, pfs::Mode::Append);
    if (!created) {
      LogGeneral("Cannot create config file %s\n", path);
      return -1;
    }
    pfs::Close(created);
    return 0;
  }
  char buffer[kConfigLineMax + 1];
  const size_t got = pfs::Read(f, buffer, sizeof buffer);
  pfs::Close(f);
  if (got == 0) return 0;
  size_t n = 0;
  while (n < got && n < kConfigLineMax && buffer[n] != '\n' && buffer[n] != '\r' && buffer[n] != '\0') ++n;
  line->assign(buffer, n);
  return 1;
}

bool WriteConfigLine(const char* path, const char* text) {
  if (!IsConfigFilePath(path)) {
    LogGeneral("Config file refused: %s\n", path ? path : "(null)");
    return false;
  }
  StartupShareScope share(StartupShare::ConfigWrites);
  const size_t n = text ? std::strlen(text) : 0;
  // The menus write every option when they close, mostly unchanged: a file that holds these bytes
  // already is kept as it is, with no temp file and no sync.
  std::vector<uint8_t> old;
  if (pfs::FileSize(path) == static_cast<int64_t>(n) && pfs::ReadFile(path, &old) && old.size() == n &&
      (n == 0 || std::memcmp(old.data(), text, n) == 0))
    return true;
  EnsureConfigDir();
  const std::string temp = std::string(path) + ".tmp";
  pfs::File* f = pfs::Open(temp.c_str(), pfs::Mode::Write);
  bool ok = f != nullptr;
  if (ok && ((n > 0 && pfs::Write(f, text, n) != n) || !pfs::Flush(f))) {
    pfs::Close(f);
    pfs::Delete(temp.c_str());
    ok = false;
  }
  if (ok) {
    if (ConfigFileBeforeRename) ConfigFileBeforeRename();
    ok = pfs::Commit(f, temp.c_str(), path);
  }
  if (!ok) LogGeneral("Cannot write config file %s, the old one is kept\n", path);
  return ok;
}

std::string FormatConfigNumber(float value) {
  char buffer[32];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                               std::chars_format::general, 10);
  return std::string(buffer, r.ptr);
}

bool ParseConfigNumber(const char* text, float* value) {
  if (!text) return false;
  while (*text == ' ' || *text == '\t') ++text;
  if (*text == '+') ++text;
  const char* end = text + std::strlen(text);
  double v = 0.0;
  const auto r = std::from_chars(text, end, v, std::chars_format::general);
  if (r.ec != std::errc() || !std::isfinite(v)) return false;
  // The bound is taken on the float: the float nearest 3e38 prints as a little more than 3e38 and
  // must read back.
  const float f = static_cast<float>(v);
  if (!std::isfinite(f) || std::fabs(f) > 3.0e38f) return false;
  *value = f;
  return true;
}
