#pragma once
// Set-up shared by the fuzz harnesses: one temporary program directory per process, files written
// into it, the recording render device, and a byte-taking reader of the input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace fuzz {

// The program directory of platform/fs for the whole run, made on first use.
const std::string& ProgramDir();
// Writes a file below the program directory (host '/' separators, parents created).
void WriteFile(const std::string& rel, const uint8_t* data, size_t size);
void WriteFile(const std::string& rel, const std::string& text);
std::vector<uint8_t> ReadFile(const std::string& rel);

// crInit, the first device and a 640x480 windowed mode on the recording device, with the
// start-up vertex buffer; once per process. False when the render layer refuses.
bool OpenRecordingDevice();

// Takes leading bytes off an input: selectors first, the rest is the file.
struct Input {
  const uint8_t* data;
  size_t size;
  uint8_t Byte() {
    if (!size) return 0;
    --size;
    return *data++;
  }
  std::vector<uint8_t> Rest() const { return std::vector<uint8_t>(data, data + size); }
};

}  // namespace fuzz

namespace fuzz {
// The recording device logs every call: harnesses drop the log after each input.
void ClearDeviceLog();
// Mounts the demo archive ($KORV_DEMO_ARCHIVE, else the one `make build` packs) once per process.
// The archive's files named in `replaced` (game paths) are first copied out as loose files, which
// the library then reads in their place: a harness's input written over one replaces that file of
// the demo. Ends the process when the archive is missing: the harness cannot run without it.
void MountDemoArchive(std::initializer_list<const char*> replaced = {});
// The recording device and the demo archive, for the harnesses of model and font files.
void OpenDemoOnDevice(std::initializer_list<const char*> replaced = {});
// A game path as a path below the program directory.
std::string HostPath(const char* gamePath);

// The world the object readers create entities in, once per process: the players reset, an empty
// view, single play at game time 100, and the harness's templates.
void SetUpObjectWorld(void (*makeTemplates)());
}  // namespace fuzz
