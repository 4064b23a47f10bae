// regset: the registry layer from the command line, for tests and make targets that seed keys.
//   regset [--dir DIR] set HKLM|HKCU KEY NAME sz TEXT
//   regset [--dir DIR] set HKLM|HKCU KEY NAME dword NUMBER
//   regset [--dir DIR] get HKLM|HKCU KEY NAME        prints the value; status 1 when it is missing
//   regset [--dir DIR] delete HKLM|HKCU KEY [NAME]   a value, or the key (without subkeys)
// Without --dir the layer's own rule applies ($KORVANE_REGISTRY_DIR, else the program's folder).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: regset [--dir DIR] set HKLM|HKCU KEY NAME sz TEXT|dword NUMBER\n"
               "       regset [--dir DIR] get HKLM|HKCU KEY NAME\n"
               "       regset [--dir DIR] delete HKLM|HKCU KEY [NAME]\n");
  return 2;
}

bool RootOf(const std::string& name, preg::Root* root) {
  if (name == "HKLM" || name == "HKEY_LOCAL_MACHINE") *root = preg::Root::LocalMachine;
  else if (name == "HKCU" || name == "HKEY_CURRENT_USER") *root = preg::Root::CurrentUser;
  else return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() >= 2 && args[0] == "--dir") {
    preg::SetRegistryDir(args[1]);
    args.erase(args.begin(), args.begin() + 2);
  }
  preg::Root root;
  if (args.size() < 3 || !RootOf(args[1], &root)) return Usage();
  const std::string& verb = args[0];
  const std::string& key = args[2];
  if (verb == "set" && args.size() == 6) {
    const std::string &name = args[3], &type = args[4], &value = args[5];
    if (!preg::CreateKey(root, key)) return 1;
    bool ok;
    if (type == "sz") {
      ok = preg::SetString(root, key, name, value);
    } else if (type == "dword") {
      char* end = nullptr;
      const unsigned long long v = std::strtoull(value.c_str(), &end, 0);
      if (value.empty() || *end || v > 0xFFFFFFFFull) return Usage();
      ok = preg::SetDword(root, key, name, uint32_t(v));
    } else {
      return Usage();
    }
    if (!ok) std::fprintf(stderr, "regset: %s\n", preg::LastWriteError().c_str());
    return ok ? 0 : 1;
  }
  if (verb == "get" && args.size() == 4) {
    uint32_t type = 0;
    std::vector<uint8_t> data;
    if (!preg::GetValue(root, key, args[3], &type, &data)) return 1;
    uint32_t number = 0;
    std::string text;
    if (type == preg::kTypeDword && preg::GetDword(root, key, args[3], &number))
      std::printf("%u\n", number);
    else if (preg::GetString(root, key, args[3], &text))
      std::printf("%s\n", text.c_str());
    else
      return 1;
    return 0;
  }
  if (verb == "delete" && (args.size() == 3 || args.size() == 4)) {
    const bool ok = args.size() == 4 ? preg::DeleteValue(root, key, args[3]) : preg::DeleteKey(root, key);
    return ok ? 0 : 1;
  }
  return Usage();
}
