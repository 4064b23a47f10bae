/*
 * Signs and checks files and byte ranges with libsodium, and stores keys and signatures as a line
 * of hex. File data runs through ForBlocks into a running hash, while key and signature text comes
 * in through FirstLine and FromHex and goes out through ToHex and WriteFileAtomic. The code keeps
 * no state between calls besides libsodium's own start-up, which the hashing, signing and checking
 * functions request themselves.
 */
#include "platform/tessera/Signature.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace Tessera {
namespace {

constexpr size_t kBlock = 256 * 1024;

// Gives at most limit + 1 bytes with the trailing line ends removed, or an empty string when the
// file does not open. Line ends further in stay, so FromHex refuses a file with a second line of
// text. The callers' limits lie above the digits they expect, so a longer run of digits arrives
// with a wrong length instead of being cut to a valid one.
std::string FirstLine(const std::string& path, size_t limit) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::string();
  std::string line(limit + 1, '\0');
  in.read(line.data(), std::streamsize(line.size()));
  line.resize(size_t(in.gcount()));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return line;
}

// Reads the file in blocks into the function; false when it cannot be read.
template <class F>
bool ForBlocks(const std::string& path, F&& take) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Directories, pipes and devices are refused, so the loop below runs on a regular file that has
  // an end.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  std::vector<uint8_t> block(kBlock);
  for (;;) {
    const ssize_t n = ::read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    // A read may return less than a block, hence the count. A later read can still fail after some
    // blocks were taken, so a caller must drop its hash state on false; an empty file succeeds
    // without a call.
    take(block.data(), size_t(n));
  }
  ::close(fd);
  return true;
}

}  // namespace

// sodium_init gives 0 on the first start, 1 when it already ran and -1 on failure, so repeated
// calls are fine.
bool StartSignatures() { return sodium_init() >= 0; }

// Two lower-case digits for each byte, high half first: the bytes 0x0A, 0xF3 become "0af3".
std::string ToHex(const uint8_t* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string text(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    text[2 * i] = digits[data[i] >> 4];
    text[2 * i + 1] = digits[data[i] & 15];
  }
  return text;
}

bool FromHex(const std::string& text, uint8_t* out, size_t size) {
  // The length is checked first, so the indexing below stays inside the text.
  if (text.size() != size * 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < size; ++i) {
    const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    // A bad digit stops here with the earlier bytes already written to out, so out is meaningful
    // only when the result is true.
    if (hi < 0 || lo < 0) return false;
    out[i] = uint8_t(hi << 4 | lo);
  }
  return true;
}

bool WriteFileAtomic(const std::string& path, const std::string& bytes, int mode, std::string* error) {
  // The process id keeps two processes that write the same path from sharing a temporary file; two
  // threads of one process would share it.
  const std::string temp = path + ".tmp" + std::to_string(::getpid());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  bool ok = fd >= 0;
  for (size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write may take only part of the bytes, so the loop goes on from done. A result of 0 counts
    // as failure, since it would otherwise loop forever.
    ok = n > 0;
    if (ok) done += size_t(n);
  }
  if (fd >= 0) {
    // The umask can remove bits from the mode given to open, so it is set again here. The fsync
    // comes before the rename so that path does not come to name data that has not reached the
    // disk.
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
  }
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    if (error) *error = path + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
  }
  return ok;
}

bool MakeKeyPair(const std::string& dir, std::string* error) {
  if (!StartSignatures()) return *error = "libsodium does not start", false;
  PublicKey pub;
  SecretKey secret;
  crypto_sign_keypair(pub.data(), secret.data());
  const bool ok = WriteFileAtomic(dir + "/publisher.key", ToHex(secret.data(), secret.size()) + "\n", 0600, error) &&
                  WriteFileAtomic(dir + "/publisher.pub", ToHex(pub.data(), pub.size()) + "\n", 0644, error);
  // sodium_memzero is not optimised away, as a plain memset on a dying array could be.
  sodium_memzero(secret.data(), secret.size());
  return ok;
}

bool LoadPublicKey(const std::string& path, PublicKey* key, std::string* error) {
  if (FromHex(FirstLine(path, 80), key->data(), key->size())) return true;
  if (error) *error = path + ": not a public key file";
  return false;
}

// The file holds 128 digits for the 64 bytes. The text is wiped after decoding because it is the
// key in another form.
bool LoadSecretKey(const std::string& path, SecretKey* key, std::string* error) {
  std::string line = FirstLine(path, 160);
  const bool ok = FromHex(line, key->data(), key->size());
  sodium_memzero(line.data(), line.size());
  if (!ok && error) *error = path + ": not a secret key file";
  return ok;
}

// A libsodium secret key ends with its public key, so this only extracts it.
PublicKey PublicOf(const SecretKey& key) {
  PublicKey pub;
  crypto_sign_ed25519_sk_to_pk(pub.data(), key.data());
  return pub;
}

// Unkeyed BLAKE2b, fed block by block. On failure neither digest nor size is written.
bool DigestFile(const std::string& path, Digest* digest, int64_t* size) {
  if (!StartSignatures()) return false;
  crypto_generichash_state state;
  crypto_generichash_init(&state, nullptr, 0, digest->size());
  int64_t total = 0;
  if (!ForBlocks(path, [&](const uint8_t* data, size_t n) {
        crypto_generichash_update(&state, data, n);
        total += int64_t(n);
      }))
    return false;
  crypto_generichash_final(&state, digest->data(), digest->size());
  if (size) *size = total;
  return true;
}

Digest DigestBytes(const void* data, size_t size) {
  StartSignatures();
  Digest digest;
  crypto_generichash(digest.data(), digest.size(), static_cast<const uint8_t*>(data), size, nullptr, 0);
  return digest;
}

// Makes the pre-hashed form, which VerifyFile checks; VerifyBytes would not accept it for the same
// content. The error pointer must not be null.
bool SignFile(const SecretKey& key, const std::string& path, Signature* signature, std::string* error) {
  if (!StartSignatures()) return *error = "libsodium does not start", false;
  crypto_sign_state state;
  crypto_sign_init(&state);
  if (!ForBlocks(path, [&](const uint8_t* data, size_t n) { crypto_sign_update(&state, data, n); }))
    return *error = path + ": cannot be read", false;
  crypto_sign_final_create(&state, signature->data(), nullptr, key.data());
  return true;
}

bool VerifyFile(const PublicKey& key, const std::string& path, const Signature& signature) {
  if (!StartSignatures()) return false;
  crypto_sign_state state;
  crypto_sign_init(&state);
  if (!ForBlocks(path, [&](const uint8_t* data, size_t n) { crypto_sign_update(&state, data, n); })) return false;
  Signature copy = signature;
  return crypto_sign_final_verify(&state, copy.data(), key.data()) == 0;
}

bool WriteSignatureFile(const std::string& path, const Signature& signature, std::string* error) {
  return WriteFileAtomic(path, ToHex(signature.data(), signature.size()) + "\n", 0644, error);
}

bool ReadSignatureFile(const std::string& path, Signature* signature) {
  return FromHex(FirstLine(path, 140), signature->data(), signature->size());
}

// The signature is read first, so a missing or malformed one fails before the file itself is
// hashed.
bool VerifySignedFile(const PublicKey& key, const std::string& path) {
  Signature signature;
  return ReadSignatureFile(path + ".sig", &signature) && VerifyFile(key, path, signature);
}

// Signs the bytes directly, not pre-hashed, so VerifyBytes is its counterpart.
Signature SignBytes(const SecretKey& key, const void* data, size_t size) {
  StartSignatures();
  Signature signature;
  crypto_sign_detached(signature.data(), nullptr, static_cast<const uint8_t*>(data), size, key.data());
  return signature;
}

bool VerifyBytes(const PublicKey& key, const void* data, size_t size, const Signature& signature) {
  if (!StartSignatures()) return false;
  return crypto_sign_verify_detached(signature.data(), static_cast<const uint8_t*>(data), size, key.data()) == 0;
}

}  // namespace Tessera
