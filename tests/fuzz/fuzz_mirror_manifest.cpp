// Mirror manifests come from the network: any bytes as a signed manifest, checked with a test key,
// and the same bytes read past the signature check as a manifest's body. Either refused, or a list
// of plain relative names (never absolute, never "..", never a drive) with sizes in bounds.
#include <sodium.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/tessera/Manifest.h"

namespace {

Tessera::PublicKey TestKey() {
  static const Tessera::PublicKey key = [] {
    Tessera::StartSignatures();
    unsigned char seed[crypto_sign_SEEDBYTES] = {7};
    Tessera::PublicKey pub;
    unsigned char secret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(pub.data(), secret, seed);
    return pub;
  }();
  return key;
}

void Check(const std::vector<Tessera::ManifestEntry>& entries) {
  if (entries.size() > Tessera::kMaxManifestEntries) std::abort();
  for (const Tessera::ManifestEntry& e : entries) {
    const std::string& n = e.name;
    if (n.empty() || n[0] == '/' || n.find("..") == 0 || n.find("/..") != std::string::npos || n.find(':') != std::string::npos ||
        n.find('\\') != std::string::npos || e.size < 0 || e.size > Tessera::kMaxMirrorFile)
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<Tessera::ManifestEntry> entries;
  std::string error;
  if (Tessera::ReadSignedManifest(text, TestKey(), &entries, &error)) Check(entries);
  const size_t line = text.find('\n');
  if (Tessera::ParseManifestBody(line == std::string::npos ? text : text.substr(line + 1), &entries, &error)) Check(entries);
  return 0;
}
