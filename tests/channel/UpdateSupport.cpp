/*
 * Makes the signed data that the update tests serve and sets up a client's folder and registry for
 * a run against the test's mirror. All signing goes through TestKey, so a client that is given the
 * matching public key accepts the results.
 */
#include "UpdateSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/registry/Registry.h"

namespace updatetest {

Tessera::SecretKey TestKey() {
  Tessera::SecretKey key{};
  std::string error;
  if (!Tessera::LoadSecretKey(PUBLISHER_SECRET_KEY, &key, &error)) ADD_FAILURE() << error;
  return key;
}

void SignFolder(const std::string& dir) {
  // The manifest describes the folder as it is now, so a file changed later needs a new call.
  std::string text, error;
  ASSERT_TRUE(Tessera::MakeSignedManifest(dir, TestKey(), &text, &error)) << error;
  ASSERT_TRUE(Tessera::WriteFileAtomic(dir + "/" + Tessera::kManifestFile, text, 0644, &error)) << error;
}

void SignFile(const std::string& file) {
  Tessera::Signature signature;
  std::string error;
  ASSERT_TRUE(Tessera::SignFile(TestKey(), file, &signature, &error)) << error;
  ASSERT_TRUE(Tessera::WriteSignatureFile(file + ".sig", signature, &error)) << error;
}

std::string SignedManifest(const std::string& lines) {
  // The header line is part of the signed bytes; the signature line goes in front and is not.
  const std::string body = "HWGC-MIRROR 1\n" + lines;
  const Tessera::Signature s = Tessera::SignBytes(TestKey(), body.data(), body.size());
  return "signature " + Tessera::ToHex(s.data(), s.size()) + "\n" + body;
}

bool PrepareClientRun(ChannelServer& server, testsupport::ProgramFolder& folder, const std::string& registryDir,
                      const std::string& mirrorDir) {
  namespace fs = std::filesystem;
  if (server.mirrorPort() <= 0) {
    fs::create_directories(mirrorDir);
    if (!fs::exists(mirrorDir + "/mirror-readme.txt"))
      std::ofstream(mirrorDir + "/mirror-readme.txt") << "The test's mirror.\n";
    SignFolder(mirrorDir);
    std::string error;
    if (!server.startMirror("127.0.0.1", 0, mirrorDir, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
  }
  fs::create_directories(registryDir);
  // The registry folder is a setting of the whole process. Failures below are gathered in seeded
  // instead of returning early, so that the setting is always put back.
  preg::SetRegistryDir(registryDir);
  const std::string key = "Software\\Harwick\\HWGC";
  const bool seeded = preg::CreateKey(preg::Root::CurrentUser, key) &&
                      preg::SetString(preg::Root::CurrentUser, key, "mirrorServerAddress", "127.0.0.1") &&
                      preg::SetDword(preg::Root::CurrentUser, key, "mirrorServerPort", uint32_t(server.mirrorPort()));
  preg::SetRegistryDir("");
  return seeded && folder.add(TIDEWELL);
}

}  // namespace updatetest
