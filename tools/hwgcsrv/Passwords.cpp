/*
 * Wraps libsodium for password hashes and for random user keys, which are made and compared here.
 */
#include "Passwords.h"

#include <sodium.h>

namespace passwords {

bool Start() { return sodium_init() >= 0; }

std::string Hash(const std::string& password, bool leastWork) {
  char out[crypto_pwhash_STRBYTES];
  const unsigned long long ops = leastWork ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
  const size_t mem = leastWork ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
  // An empty text means failure, such as too little memory; Verify() refuses it, so it matches no
  // password.
  if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0) return std::string();
  return out;
}

bool Verify(const std::string& hash, const std::string& password) {
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) return false;
  char str[crypto_pwhash_STRBYTES] = {};  // the call takes a buffer of this size
  hash.copy(str, hash.size());
  return crypto_pwhash_str_verify(str, password.data(), password.size()) == 0;
}

std::string NewKey() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // Two digits per byte and the closing NUL: 33.
  char hex[2 * sizeof bytes + 1];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

bool SameKey(const std::string& a, const std::string& b) {
  // Lengths are compared openly; an empty key matches nothing, not even another empty one.
  return !a.empty() && a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace passwords
