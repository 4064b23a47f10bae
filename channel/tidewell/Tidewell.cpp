// Tidewell: the channel client's update program. It puts in place the files that the client's
// mirror staged in the program folder, and nothing that the publisher's signed list does not name.
//   Tidewell <folder>          moves the staged files; exit 0 when all moved or nothing was staged,
//                              1 when the staged list is refused, -1 when a file could not be replaced
//   Tidewell <.../Update.ini>  section "Update": waits (bounded) for "ProcessId" to end, moves the files
//                              of "Path", then starts "PostExecute" (a command line) in that folder
// What it did goes to "Tidewell.log" in the folder.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "channel/PublisherKey.h"
#include "platform/ini/Profile.h"
#include "platform/process/Process.h"
#include "platform/tessera/Manifest.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitForClientMs = 30000;
std::string g_log;

void Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Log(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::fprintf(stderr, "Tidewell: %s\n", text);
  if (g_log.empty()) return;
  if (std::FILE* f = std::fopen(g_log.c_str(), "a")) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
    std::fprintf(f, "%s %s\n", stamp, text);
    std::fclose(f);
  }
}

std::string Slurp(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  std::string text(limit + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  return text;
}

// 0: every staged file is in place (or none was staged); 1: the staged list was refused; -1: a file
// could not be replaced (it stays staged for the next run).
int Place(const std::string& folder) {
  const std::string staging = folder + "/" + Tessera::kStagingFolder;
  const std::string listPath = staging + "/" + Tessera::kStagedManifest;
  std::error_code ec;
  if (!fs::exists(listPath, ec)) {
    Log("nothing staged in %s", folder.c_str());
    return 0;
  }
  std::vector<Tessera::ManifestEntry> entries;
  std::string error;
  if (!Tessera::ReadSignedManifest(Slurp(listPath, Tessera::kMaxManifestBytes + 256), channel::PublisherKey(), &entries, &error)) {
    Log("the staged list is refused (%s); the staged files are removed", error.c_str());
    fs::remove_all(staging, ec);
    return 1;
  }
  bool failed = false;
  int moved = 0;
  for (const Tessera::ManifestEntry& e : entries) {
    const std::string from = staging + "/" + e.name, to = folder + "/" + e.name;
    if (!fs::is_regular_file(fs::symlink_status(from, ec))) continue;
    Tessera::Digest digest;
    int64_t size = -1;
    if (!Tessera::DigestFile(from, &digest, &size) || size != e.size || digest != e.digest) {
      Log("%s does not match the list; removed", e.name.c_str());
      fs::remove(from, ec);
      continue;
    }
    fs::create_directories(fs::path(to).parent_path(), ec);
    // A rename replaces the name at once, also that of a program that runs.
    if (::rename(from.c_str(), to.c_str()) != 0) {
      Log("%s could not be replaced: %s", e.name.c_str(), std::strerror(errno));
      failed = true;
      continue;
    }
    Log("%s updated", e.name.c_str());
    ++moved;
  }
  if (failed) return -1;
  fs::remove_all(staging, ec);
  Log("%d file(s) updated", moved);
  return 0;
}

bool ProcessEnded(int pid) {
  if (pid <= 0 || ::kill(pid, 0) != 0) return true;
  // A process that ended but was not yet waited for stays as a zombie.
  const std::string stat = Slurp("/proc/" + std::to_string(pid) + "/stat", 512);
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() && (stat[paren + 2] == 'Z' || stat[paren + 2] == 'X');
}

int FromIni(const std::string& ini) {
  const int pid = pini::GetProfileInt("Update", "ProcessId", 0, ini);
  const std::string folder = pini::GetProfileString("Update", "Path", "", ini, 4096);
  const std::string post = pini::GetProfileString("Update", "PostExecute", "", ini, 8192);
  if (folder.empty() || !fs::is_directory(folder)) {
    std::fprintf(stderr, "Tidewell: %s names no folder\n", ini.c_str());
    return 1;
  }
  g_log = folder + "/Tidewell.log";
  Log("waiting for process %d", pid);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitForClientMs);
  while (!ProcessEnded(pid) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (!ProcessEnded(pid)) Log("process %d still runs; going on", pid);
  const int result = Place(folder);
  std::error_code ec;
  fs::remove(ini, ec);
  const std::vector<std::string> args = pproc::SplitCommandLine(post);
  if (!args.empty()) {
    pproc::Process started;
    if (pproc::Start(args[0], std::vector<std::string>(args.begin() + 1, args.end()), folder, &started))
      Log("started %s", args[0].c_str());
    else
      Log("could not start %s", args[0].c_str());
  }
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: Tidewell FOLDER | Tidewell UPDATE.INI\n");
    return 2;
  }
  if (!Tessera::StartSignatures()) {
    std::fprintf(stderr, "Tidewell: libsodium does not start\n");
    return 1;
  }
  const std::string arg = argv[1];
  std::error_code ec;
  if (fs::is_directory(arg, ec)) {
    g_log = arg + "/Tidewell.log";
    return Place(arg);
  }
  if (fs::is_regular_file(arg, ec)) return FromIni(arg);
  std::fprintf(stderr, "Tidewell: %s is no folder and no update file\n", arg.c_str());
  return 2;
}
