/*
 * Wraps registry access behind an object that remembers a root and a path, not a system handle.
 * Open creates the key and stores both; the reads and writes then look the key up again by path
 * and fail while nothing is open. The typed readers are built on ReadValue, and the static
 * deletions need no open key.
 */
#include "core/RegistryKey.h"

#include <cstring>
#include <vector>

#include "platform/registry/Registry.h"

namespace {
preg::Root ToRoot(RegRoot r) { return r == RegRoot::CurrentUser ? preg::Root::CurrentUser : preg::Root::LocalMachine; }
}  // namespace

RegistryKey::~RegistryKey() { Close(); }

int RegistryKey::Open(RegRoot root, const char* subkey, RegistryHandle* outHandle) {
  Close();
  if (!subkey || !preg::CreateKey(ToRoot(root), subkey)) return 0;
  key_.root = root;
  key_.path = subkey;
  open_ = true;
  if (outHandle) *outHandle = key_;
  return 1;
}

int RegistryKey::Close() {
  if (!open_) return 0;
  open_ = false;
  key_ = RegistryHandle();
  return 0;
}

bool RegistryKey::WriteDword(const char* name, const void* value4) { return WriteValue(name, value4, 4); }

bool RegistryKey::WriteValue(const char* name, const void* data, uint32_t size) {
  if (!open_) return false;
  return preg::SetValue(ToRoot(key_.root), key_.path, name ? name : "", REG_DWORD, data, size);
}

bool RegistryKey::WriteString(const char* name, const char* text) {
  if (!open_ || !text) return false;
  // The length includes the terminator, so "abc" is stored as 4 bytes.
  return preg::SetValue(ToRoot(key_.root), key_.path, name ? name : "", REG_SZ, text, std::strlen(text) + 1);
}

// An empty value also returns 0, like a failure. On failure neither the buffer nor typeOut is
// written.
uint32_t RegistryKey::ReadValue(const char* name, void* buffer, uint32_t size, uint32_t* typeOut) {
  if (!open_) return 0;
  uint32_t type = 0;
  std::vector<uint8_t> data;
  if (!preg::GetValue(ToRoot(key_.root), key_.path, name ? name : "", &type, &data)) return 0;
  if (data.size() > size) return 0;
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  if (typeOut) *typeOut = type;
  return static_cast<uint32_t>(data.size());
}

uint32_t RegistryKey::ReadDword(const char* name, uint32_t defaultValue) {
  uint32_t v = 0, type = 0;
  // Both size and type must match, so a 4-byte value of another type still yields the default.
  if (ReadValue(name, &v, sizeof v, &type) != 4 || type != REG_DWORD) return defaultValue;
  return v;
}

bool RegistryKey::ReadString(const char* name, char* buffer, uint32_t size) {
  if (size == 0) return false;
  uint32_t type = 0;
  uint32_t n = ReadValue(name, buffer, size, &type);
  if (n == 0 || type != REG_SZ) {
    buffer[0] = 0;
    return false;
  }
  // With size 260, a text of 260 bytes has its last byte, index 259, overwritten by the
  // terminator.
  buffer[n < size ? n : size - 1] = 0;  // stored texts carry their terminator; make sure of it
  return true;
}

bool RegistryKey::DeleteKey(RegRoot root, const char* subkey) {
  return subkey && preg::DeleteKey(ToRoot(root), subkey);
}

bool RegistryKey::DeleteKeyTree(RegRoot root, const char* subkey) {
  if (!subkey) return false;
  // Empties the key depth first: each pass removes the first subkey and lists again, until the key
  // has none and can go itself. A failure stops the work and leaves what was already deleted
  // deleted.
  for (;;) {
    if (!preg::KeyExists(ToRoot(root), subkey)) return false;
    std::vector<std::string> subs = preg::SubKeys(ToRoot(root), subkey);
    if (subs.empty()) return preg::DeleteKey(ToRoot(root), subkey);
    std::string child = std::string(subkey) + "\\" + subs.front();
    if (!DeleteKeyTree(root, child.c_str())) return false;
  }
}
