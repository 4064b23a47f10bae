// hwsign: the publisher's keys and signatures.
//   hwsign keygen DIR          DIR/publisher.pub and DIR/publisher.key (mode 0600)
//   hwsign sign KEY FILE       FILE.sig
//   hwsign manifest KEY DIR    DIR/.hwgc-manifest, the signed list of the folder's files
//   hwsign verify PUBLIC FILE  exit status 0 when FILE.sig is the publisher's signature of FILE, else 1
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/tessera/Manifest.h"
#include "platform/tessera/Signature.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: hwsign keygen DIR | sign KEY FILE | manifest KEY DIR | verify PUBLIC FILE\n");
  return 2;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "hwsign: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string command = argv[1];
  std::string error;
  if (!Tessera::StartSignatures()) return Fail("libsodium does not start");
  if (command == "keygen" && argc == 3) return Tessera::MakeKeyPair(argv[2], &error) ? 0 : Fail(error);
  if (argc != 4) return Usage();
  if (command == "verify") {
    Tessera::PublicKey key;
    if (!Tessera::LoadPublicKey(argv[2], &key, &error)) return Fail(error);
    if (Tessera::VerifySignedFile(key, argv[3])) return 0;
    std::fprintf(stderr, "hwsign: %s: not signed by the publisher\n", argv[3]);
    return 1;
  }
  Tessera::SecretKey key;
  if (command != "sign" && command != "manifest") return Usage();
  if (!Tessera::LoadSecretKey(argv[2], &key, &error)) return Fail(error);
  if (command == "sign") {
    Tessera::Signature signature;
    return Tessera::SignFile(key, argv[3], &signature, &error) &&
                   Tessera::WriteSignatureFile(std::string(argv[3]) + ".sig", signature, &error)
               ? 0
               : Fail(error);
  }
  std::string text;
  return Tessera::MakeSignedManifest(argv[3], key, &text, &error) &&
                 Tessera::WriteFileAtomic(std::string(argv[3]) + "/" + Tessera::kManifestFile, text, 0644, &error)
             ? 0
             : Fail(error);
}
