#pragma once
// The publisher's signatures: Ed25519 keys (libsodium), BLAKE2b-256 file digests and Ed25519
// signatures over whole files (the pre-hashed form, so a file of any size is read once in blocks).
// Key files are text: one line of hex digits, the public key (32 bytes) or the secret key (64).
#include <array>
#include <cstdint>
#include <string>

namespace Tessera {

using PublicKey = std::array<uint8_t, 32>;
using SecretKey = std::array<uint8_t, 64>;
using Digest = std::array<uint8_t, 32>;
using Signature = std::array<uint8_t, 64>;

// False when libsodium cannot start (every call below starts it itself).
bool StartSignatures();

std::string ToHex(const uint8_t* data, size_t size);
// Exactly size bytes of hex digits (either case); false on anything else.
bool FromHex(const std::string& text, uint8_t* out, size_t size);

// dir/publisher.pub and dir/publisher.key (mode 0600), both written whole or not at all.
bool MakeKeyPair(const std::string& dir, std::string* error);
bool LoadPublicKey(const std::string& path, PublicKey* key, std::string* error);
bool LoadSecretKey(const std::string& path, SecretKey* key, std::string* error);
PublicKey PublicOf(const SecretKey& key);

bool DigestFile(const std::string& path, Digest* digest, int64_t* size = nullptr);
Digest DigestBytes(const void* data, size_t size);

bool SignFile(const SecretKey& key, const std::string& path, Signature* signature, std::string* error);
bool VerifyFile(const PublicKey& key, const std::string& path, const Signature& signature);
// "<file>.sig" holds the signature as one hex line.
bool WriteSignatureFile(const std::string& path, const Signature& signature, std::string* error);
bool ReadSignatureFile(const std::string& path, Signature* signature);
// The file against "<file>.sig" beside it.
bool VerifySignedFile(const PublicKey& key, const std::string& path);

Signature SignBytes(const SecretKey& key, const void* data, size_t size);
bool VerifyBytes(const PublicKey& key, const void* data, size_t size, const Signature& signature);

// Writes the bytes to a temporary file beside path, then renames it over path.
bool WriteFileAtomic(const std::string& path, const std::string& bytes, int mode, std::string* error);

}  // namespace Tessera
