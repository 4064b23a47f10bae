#pragma once
// The cabinet library as the installer binds it: made, asked whether its file is a cabinet, told to
// copy every file through the notification callback, destroyed. Here it is libmspack through
// platform/cab, linked rather than loaded by name.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/cab/Cabinet.h"

namespace installer {

struct InstallFileHandle;

// The notifications the installer handles; every other kind returns 0.
constexpr int fdintCOPY_FILE = 2;
constexpr int fdintCLOSE_FILE_INFO = 3;

struct FdiNotification {
  std::string name;
  uint32_t size = 0;
  uint16_t date = 0;
  uint16_t time = 0;
  uint16_t attributes = 0;
  int folder = 0;
  InstallFileHandle* handle = nullptr;  // close-file-info: the handle copy-file returned
};

// copy-file: -1 stops the copy, 0 skips the file, else an InstallFileHandle*; close-file-info: 1.
using FdiNotifyFunction = intptr_t (*)(int type, FdiNotification* notification);

class CabinetApi {
 public:
  // False when libmspack's decompressor cannot be made.
  bool Create();
  void Destroy();
  // Opens the cabinet in the payload of path: false when there is none or it is no cabinet.
  bool IsCabinet(const std::string& path);
  // Offers each file in cabinet order. False when the callback stopped the copy or the cabinet's
  // data was damaged (the library's error flag); a file whose extraction failed is abandoned.
  bool Copy(const std::string& path, FdiNotifyFunction notify);
  pcab::Cabinet* cabinet() { return cab_.get(); }

 private:
  std::unique_ptr<pcab::Cabinet> cab_;
  std::string openPath_;
};

}  // namespace installer
