#pragma once
// The mirror's signed manifest: the file set of a folder as relative names, sizes and BLAKE2b-256
// digests, signed by the publisher. Its text form:
//   signature <128 hex digits>
//   HWGC-MIRROR 1
//   <64 hex digits> <size> <name>
// The signature covers everything after the first line. Names are plain relative paths ('/' between
// parts): no absolute path, no drive, no backslash, no part that is empty or begins with a dot
// (so never "." or ".."), no control bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/tessera/Signature.h"

namespace Tessera {

struct ManifestEntry {
  std::string name;
  int64_t size = 0;
  Digest digest{};
};

constexpr size_t kMaxManifestBytes = 512 * 1024;
constexpr size_t kMaxManifestEntries = 4096;
constexpr size_t kMaxManifestName = 240;
constexpr int64_t kMaxMirrorFile = int64_t(1) << 32;
// Where a mirror stages its files, inside the local folder, and the manifest it verified.
constexpr const char* kStagingFolder = ".hwgc-staging";
constexpr const char* kStagedManifest = ".manifest";
// The signed manifest of a served folder, inside it.
constexpr const char* kManifestFile = ".hwgc-manifest";

bool PlainRelativeName(const std::string& name);

// The entries of a manifest's body (without the signature line); false with *error.
bool ParseManifestBody(const std::string& body, std::vector<ManifestEntry>* entries, std::string* error);
// Checks the signature, then parses; false with *error when either fails.
bool ReadSignedManifest(const std::string& text, const PublicKey& key, std::vector<ManifestEntry>* entries,
                        std::string* error);
// The signed text of the folder's files (every regular file below it whose name is plain, in name order).
bool MakeSignedManifest(const std::string& folder, const SecretKey& key, std::string* text, std::string* error);

}  // namespace Tessera
