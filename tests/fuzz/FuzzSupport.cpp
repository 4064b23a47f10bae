/*
 * Gives the fuzz harnesses a process-wide world to run in: a scratch directory, a recording render
 * device, the demo archive and the object state. Each part sits behind a function-local static, so
 * the first call builds it and later calls reuse the result. The scratch directory underlies the
 * rest, since loose files are written there and the set-up steps ask for it first. Harness inputs
 * pass through WriteFile, with game paths turned into host paths by HostPath.
 */
#include "FuzzSupport.h"
#include "support/EntityLists.h"
#include "screens/GameView.h"
#include "net/GameServer.h"
#include "core/RunFrame.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "platform/d3d7/RecordingSystem.h"
#include "render/cr.h"
#include "services/FileLibrary.h"
#include "platform/fs/Fs.h"

namespace fuzz {

namespace {

// In memory where the machine has /dev/shm: every input is written there, often several times.
struct ScratchDir {
  std::string path;
  ScratchDir() {
    std::string pattern = (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/korv-fuzz-XXXXXX");
    // mkdtemp replaces the XXXXXX in place, so pattern holds the real directory name afterwards.
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::exit(2);
    }
    path = pattern;
    pfs::SetProgramDir(path);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  const std::string& Path() const { return path; }
};

ScratchDir& Dir() {
  static ScratchDir dir;
  return dir;
}

d3d7::RecordingSystem& Fake() {
  static d3d7::RecordingSystem fake;
  return fake;
}

}  // namespace

const std::string& ProgramDir() { return Dir().Path(); }

// rel must be relative: joining an absolute path would discard the scratch directory. An existing
// file is truncated, so a shorter input leaves no tail of the previous one.
void WriteFile(const std::string& rel, const uint8_t* data, size_t size) {
  const std::filesystem::path p = std::filesystem::path(Dir().Path()) / rel;
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data), long(size));
}

void WriteFile(const std::string& rel, const std::string& text) {
  WriteFile(rel, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadFile(const std::string& rel) {
  std::ifstream in(std::filesystem::path(Dir().Path()) / rel, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failure is remembered too: later calls return false without trying again.
bool OpenRecordingDevice() {
  static const bool open = [] {
    ProgramDir();
    // Static, so the recording system stays installed after this lambda returns.
    static d3d7::ScopedSystem use(&Fake());
    if (crInit(reinterpret_cast<d3d7::WindowHandle>(0x1234), false) != 0) return false;
    DDDeviceInfo* drv = crGetDeviceList();
    if (!drv || !drv->devices) return false;
    crSelectDevice(drv, drv->devices);
    if (crSetMode(640, 480, 32, 24, 8, 0, 1) != 0) return false;
    crSetVertexBufferSize(3000);
    if (crSelectVertexBuffer(crCreateVertexBuffer(0x1C2, 3000)) < 0) return false;
    crDeviceLost = 1;
    return true;
  }();
  return open;
}

void ClearDeviceLog() { Fake().ClearCalls(); }

// For example, data\isles\demo\xcl8081 becomes data/isles/demo/xcl8081.
std::string HostPath(const char* gamePath) {
  std::string host = gamePath;
  for (char& ch : host)
    if (ch == '\\') ch = '/';
  return host;
}

// Only the first call's list counts; a later call with other names copies nothing out.
void MountDemoArchive(std::initializer_list<const char*> replaced) {
  static const bool mounted = [replaced] {
    ProgramDir();
    const char* env = std::getenv("KORV_DEMO_ARCHIVE");
    const std::string path = env && *env ? env : KORV_DEMO_ARCHIVE;
    FileLibrary& lib = theFileLibrary();
    if (lib.MountHostFile(path.c_str(), 0) != 1) {
      std::fprintf(stderr, "the demo archive %s is missing: run `make build` first\n", path.c_str());
      std::exit(2);
    }
    // The library decides at mount time which entries loose files override.
    for (const char* file : replaced) {
      std::vector<uint8_t> bytes;
      if (!lib.ReadWholeFile(file, &bytes)) {
        std::fprintf(stderr, "the demo archive has no %s\n", file);
        std::exit(2);
      }
      WriteFile(HostPath(file), bytes.data(), bytes.size());
    }
    // The first mount only served to read the originals. Mounting again, now that the copies
    // exist, lets them take precedence.
    lib.UnmountAll();
    lib.MountHostFile(path.c_str(), 0);
    return true;
  }();
  (void)mounted;
}

void OpenDemoOnDevice(std::initializer_list<const char*> replaced) {
  if (!OpenRecordingDevice()) {
    std::fprintf(stderr, "the recording device does not start\n");
    std::exit(2);
  }
  MountDemoArchive(replaced);
}

void SetUpObjectWorld(void (*makeTemplates)()) {
  static const bool once = [makeTemplates] {
    ProgramDir();
    testsupport::ResetPlayers();
    theGameView() = GameView();
    theGameServer().NetworkGameActive = false;
    theFrameClock().gameTime = 100.0f;
    // Runs last, so the templates are made after the players, view and clock are reset.
    makeTemplates();
    return true;
  }();
  (void)once;
}

}  // namespace fuzz
