#pragma once
// The self-update's test data: signatures with the build's development key (made by the build in
// build/keys; test data, never a secret of the repository) and a client's program folder laid out
// for a run against the test's mirror.
#include <string>

#include "ChannelServer.h"
#include "platform/tessera/Manifest.h"
#include "support/OwnDisplay.h"

namespace updatetest {

Tessera::SecretKey TestKey();
// The folder's signed manifest, as the mirror serves it.
void SignFolder(const std::string& dir);
// "<file>.sig" with the publisher's key.
void SignFile(const std::string& file);
// A body of manifest lines signed as a manifest ("<digest> <size> <name>" lines after the header).
std::string SignedManifest(const std::string& lines);

// Starts the mirror of mirrorDir (signed here) on the server when it runs none yet, names it in the
// registry of registryDir ("mirrorServerAddress", "mirrorServerPort") and places Tidewell beside
// the program, so that a client's start goes through the mirror check and the update program.
bool PrepareClientRun(ChannelServer& server, testsupport::ProgramFolder& folder, const std::string& registryDir,
                      const std::string& mirrorDir);

}  // namespace updatetest
