#pragma once
// One open registry key: open or create, read and write DWORD and string values, delete keys.
#include <cstdint>
#include <string>

enum class RegRoot { CurrentUser, LocalMachine };

// Where the game keeps its settings.
constexpr const char* kSettingsKey = "Software\\Harwick\\Korvane-TVC-VARiza\\Settings";
constexpr const char* kProductKey = "Software\\Harwick\\Korvane-TVC-VARiza";

constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;

struct RegistryHandle {
  RegRoot root = RegRoot::CurrentUser;
  std::string path;
};

class RegistryKey {
 public:
  RegistryKey() = default;
  virtual ~RegistryKey();
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;

  // Closes an open key, then opens or creates root\subkey. 1 on success, 0 on failure.
  int Open(RegRoot root, const char* subkey, RegistryHandle* outHandle = nullptr);
  // 0 when nothing was open.
  int Close();
  bool IsOpen() const { return open_; }

  bool WriteDword(const char* name, const void* value4);
  bool WriteValue(const char* name, const void* data, uint32_t size);
  bool WriteString(const char* name, const char* text);
  // Bytes read; 0 on failure, when no key is open or when the value does not fit the buffer.
  uint32_t ReadValue(const char* name, void* buffer, uint32_t size, uint32_t* typeOut);

  // Conveniences: a value that cannot be read keeps the default.
  uint32_t ReadDword(const char* name, uint32_t defaultValue);
  bool ReadString(const char* name, char* buffer, uint32_t size);

  static bool DeleteKey(RegRoot root, const char* subkey);
  static bool DeleteKeyTree(RegRoot root, const char* subkey);

 private:
  RegistryHandle key_;
  bool open_ = false;
};
