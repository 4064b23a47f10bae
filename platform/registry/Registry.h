#pragma once
// The system registry, kept as one text file per root ("HKCU.reg", "HKLM.reg") in
// $KORVANE_REGISTRY_DIR, else <program dir>/registry/. Key paths use '\' and compare without case.
// Every change rewrites the file atomically; every access re-reads it when another process changed it.
// A file with lines that cannot be read is kept as "<file>.bad" before it is first rewritten.
#include <cstdint>
#include <string>
#include <vector>

namespace preg {

enum class Root { CurrentUser, LocalMachine };

// Value types as the original stores them.
constexpr uint32_t kTypeString = 1;
constexpr uint32_t kTypeBinary = 3;
constexpr uint32_t kTypeDword = 4;

// Overrides the directory (tests); empty restores the default rule.
void SetRegistryDir(const std::string& hostDir);
std::string RegistryDir();

// Where the layer's lines go (a kept unreadable file, a failed write); stderr when none is set.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);
// "<file>: <reason>" of the last change that could not be stored; empty when none since the clear.
std::string LastWriteError();
void ClearLastWriteError();

bool CreateKey(Root root, const std::string& key);  // creates every missing level
bool KeyExists(Root root, const std::string& key);
// Fails when the key has subkeys.
bool DeleteKey(Root root, const std::string& key);
std::vector<std::string> SubKeys(Root root, const std::string& key);
std::vector<std::string> ValueNames(Root root, const std::string& key);

bool SetValue(Root root, const std::string& key, const std::string& name, uint32_t type, const void* data,
              size_t size);
bool GetValue(Root root, const std::string& key, const std::string& name, uint32_t* type,
              std::vector<uint8_t>* data);
bool DeleteValue(Root root, const std::string& key, const std::string& name);

// Conveniences over SetValue/GetValue.
bool SetDword(Root root, const std::string& key, const std::string& name, uint32_t value);
bool GetDword(Root root, const std::string& key, const std::string& name, uint32_t* value);
bool SetString(Root root, const std::string& key, const std::string& name, const std::string& value);
bool GetString(Root root, const std::string& key, const std::string& name, std::string* value);

}  // namespace preg
