/*
 * Keeps the login ids and the sealed password in the profile, and the key that seals it in a
 * separate file. StoreLogin seals through SealPassword, which makes the key on first use;
 * LoadLogin opens through OpenPassword, which only ever reads it. Failures on either side come
 * back as an empty string, not as an error.
 */
#include "channel/LoginStore.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "channel/AppProfile.h"

namespace channel {
namespace {

constexpr const char* kSection = "Login";

bool ReadKey(unsigned char key[crypto_secretbox_KEYBYTES]) {
  const int fd = ::open(LoginKeyPath().c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t n = ::read(fd, key, crypto_secretbox_KEYBYTES);
  ::close(fd);
  // A file shorter than a key counts as no key.
  return n == ssize_t(crypto_secretbox_KEYBYTES);
}

// A new key is written to a temporary file of mode 0600 and linked into place, so that a second
// process never reads half a key and never replaces one in use.
bool MakeKey(unsigned char key[crypto_secretbox_KEYBYTES]) {
  const std::string path = LoginKeyPath();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  // The temporary file lies in the key's own directory because a hard link cannot cross file
  // systems.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  crypto_secretbox_keygen(key);
  // The bytes are synced before the link, so the final name does not appear ahead of its contents.
  const bool written = ::write(fd, key, crypto_secretbox_KEYBYTES) == ssize_t(crypto_secretbox_KEYBYTES) && ::fsync(fd) == 0;
  ::close(fd);
  // Unlike a rename, link fails when the name exists, which leaves a key made meanwhile in place.
  const bool placed = written && ::link(temp.c_str(), path.c_str()) == 0;
  ::unlink(temp.c_str());
  if (placed) return true;
  return ReadKey(key);  // another process made it first
}

// The casts matter: tolower is undefined for negative values, which bytes of UTF-8 can be where
// char is signed.
bool Lower(char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }

}  // namespace

std::string LoginKeyPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg && *xdg) {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : ".") + "/.config";
  }
  return base + "/hwgc/login.key";
}

std::string SealPassword(const std::string& password) {
  if (sodium_init() < 0) return std::string();
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!ReadKey(key) && !MakeKey(key)) return std::string();
  // The box holds the nonce (24 bytes), then the authenticator (16) and the ciphertext. A password
  // of 8 bytes gives 48 bytes, or 96 hex digits.
  std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + password.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(box.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(password.data()),
                        password.size(), out, key);
  sodium_memzero(key, sizeof key);
  // sodium_bin2hex also writes a terminating zero, so the buffer has one character more, dropped
  // afterwards.
  std::string hex(box.size() * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), out, box.size());
  hex.pop_back();
  return hex;
}

std::string OpenPassword(const std::string& sealed) {
  if (sealed.empty() || sodium_init() < 0) return std::string();
  std::string box(sealed.size() / 2, '\0');
  size_t size = 0;
  if (sodium_hex2bin(reinterpret_cast<unsigned char*>(box.data()), box.size(), sealed.c_str(), sealed.size(), nullptr,
                     &size, nullptr) != 0 ||
      size != box.size() || size < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::string();
  // The length check above keeps the subtraction for the plain text from wrapping; a box of
  // exactly 40 bytes is an empty password.
  unsigned char key[crypto_secretbox_KEYBYTES];
  // No key is made here, as a new one could not open an old box.
  if (!ReadKey(key)) return std::string();
  const auto* in = reinterpret_cast<const unsigned char*>(box.data());
  std::string plain(size - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  const int failed = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + crypto_secretbox_NONCEBYTES,
                                                size - crypto_secretbox_NONCEBYTES, in, key);
  sodium_memzero(key, sizeof key);
  return failed ? std::string() : plain;
}

// With "Alice" listed, typing "ali" adds nothing, while "alice2" is added. An empty id begins
// every entry, so it is added only to an empty list.
bool NeedsAdding(const std::vector<std::string>& userIds, const std::string& typed) {
  for (const std::string& id : userIds)
    if (id.size() >= typed.size() && std::equal(typed.begin(), typed.end(), id.begin(), Lower)) return false;
  return true;
}

LoginMemory LoadLogin() {
  LoginMemory m;
  const int count = GetProfileInt(kSection, "loginCount", 0);
  // The bound keeps a wrong count in the profile from running the loop on and on.
  for (int i = 0; i < count && i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Login%d", i);
    m.userIds.push_back(GetProfileString(kSection, name, ""));
  }
  m.previousUID = GetProfileString(kSection, "previousUID", "");
  m.rememberPW = GetProfileInt(kSection, "rememberPW", 0) != 0;
  if (m.rememberPW) m.password = OpenPassword(GetProfileString(kSection, "previousPW", ""));
  return m;
}

void StoreLogin(std::vector<std::string> userIds, const std::string& userId, bool remember, const std::string& password) {
  if (NeedsAdding(userIds, userId)) userIds.push_back(userId);
  // LoadLogin reads only as many entries as this count says, so higher-numbered ones left in the
  // profile are ignored.
  WriteProfileInt(kSection, "loginCount", int(userIds.size()));
  for (size_t i = 0; i < userIds.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Login%zu", i);
    WriteProfileString(kSection, name, userIds[i]);
  }
  WriteProfileInt(kSection, "rememberPW", remember ? 1 : 0);
  // Without "remember" the empty string overwrites a password sealed earlier.
  WriteProfileString(kSection, "previousPW", remember ? SealPassword(password) : std::string());
  WriteProfileString(kSection, "previousUID", userId);
}

}  // namespace channel
