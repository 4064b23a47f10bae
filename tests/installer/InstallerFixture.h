#pragma once
// A temporary root for every install: the registry, the XDG folders and the temporary folder inside
// it, the questions answered by a ScriptedUi, installers made with the cabinet writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CabWriter.h"
#include "installer/ScriptedUi.h"

namespace insttest {

std::vector<uint8_t> ReadBytes(const std::string& path);
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);
bool Exists(const std::string& path);
cabw::CabFile File(const std::string& name, const std::string& data, uint16_t date = cabw::MakeDosDate(2001, 5, 17),
                   uint16_t time = cabw::MakeDosTime(12, 30, 0), uint16_t attributes = 0x20);
cabw::CabFile FileFrom(const std::string& name, const std::string& path, uint16_t date = cabw::MakeDosDate(2001, 5, 17),
                       uint16_t time = cabw::MakeDosTime(12, 30, 0));
// Files left in a folder tree whose names show an unfinished write.
std::vector<std::string> TempFilesBelow(const std::string& dir);

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The installer file: a small program, then the payload of a cabinet of setup.inf (folder 0) and
  // the given folders.
  std::string MakeInstaller(const std::string& setupInf, const std::vector<cabw::CabFolder>& folders,
                            cabw::Compression compression = cabw::Compression::Stored);
  // Runs the core into dest (default root/dest) and returns the final message's id.
  int Install(const std::string& installerPath, const std::string& dest = "");
  // Starts the core and reads a setup.inf without copying (the decisions' own tests).
  void StartWithSetupInf(const std::string& setupInf);

  std::string root_;
  std::string dest_;
  installer::ScriptedUi ui_;
  std::vector<std::string> logs_;
};

}  // namespace insttest
