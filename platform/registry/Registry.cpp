/*
 * Holds the keys and typed values of each root in memory as a hive that mirrors one text file.
 * Lookups go through Find, which first calls Load so that a file changed on disk is parsed again.
 * Changes edit the hive and then call Save, which writes the whole file. Save and Failed both mark
 * the hive as not loaded, so the next access takes its state from the file and an edit that could
 * not be stored disappears. A Key pointer from Find is good only until a later Load replaces the
 * hive.
 */
#include "platform/registry/Registry.h"

#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/fs/Fs.h"

namespace preg {
namespace {

struct CaseLess {
  bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// data holds raw bytes whatever the type: SetString stores "ab" as three bytes, with the ending
// zero, and SetDword stores four.
struct Value {
  std::string name;  // as first written
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct Key {
  std::string path;
  std::map<std::string, Value, CaseLess> values;
};

// size and mtime are the stamp of the file as last parsed; Load compares them with a fresh stat to
// see whether the hive is still current.
struct Hive {
  std::map<std::string, Key, CaseLess> keys;
  bool loaded = false;
  bool damaged = false;  // the file had lines that could not be read: keep it before rewriting
  struct timespec mtime {};
  off_t size = -1;
};

std::string& DirOverride() {
  static std::string dir;
  return dir;
}

LogSink& Sink() {
  static LogSink sink = nullptr;
  return sink;
}

std::string& WriteError() {
  static std::string text;
  return text;
}

void Say(const std::string& line) {
  if (LogSink sink = Sink())
    sink(line.c_str());
  else
    std::fputs(line.c_str(), stderr);
}

Hive& HiveOf(Root root) {
  static Hive hives[2];
  return hives[root == Root::CurrentUser ? 0 : 1];
}

std::string FileOf(Root root) { return RegistryDir() + (root == Root::CurrentUser ? "/HKCU.reg" : "/HKLM.reg"); }

// Brings a path to the form used as a map key: slashes become backslashes, and leading, doubled
// and trailing separators go. "/Software//App/" becomes "Software\App".
std::string Normalize(const std::string& key) {
  std::string out;
  for (char c : key) {
    char ch = c == '/' ? '\\' : c;
    if (ch == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += ch;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

// Keeps a text on one line, since Parse works line by line. A control byte gets exactly two hex
// digits because Unquote takes two: byte 1 followed by "5" is written \x015 and reads back as both
// characters.
std::string Escape(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool Unquote(const std::string& s, size_t* pos, std::string* out) {
  if (*pos >= s.size() || s[*pos] != '"') return false;
  out->clear();
  for (size_t i = *pos + 1; i < s.size(); ++i) {
    char c = s[i];
    if (c == '"') {
      *pos = i + 1;
      return true;
    }
    if (c == '\\' && i + 1 < s.size()) {
      char n = s[++i];
      if (n == 'n') {
        *out += '\n';
      } else if (n == 'x' && i + 2 < s.size()) {
        *out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
        i += 2;
      } else {
        *out += n;
      }
    } else {
      *out += c;
    }
  }
  return false;
}

std::string Hex(const std::vector<uint8_t>& d) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < d.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", d[i]);
    out += buf;
  }
  return out;
}

// One value line: "name"=dword:..., "name"=hex(type):..,.. or "name"="text".
bool ParseValue(const std::string& line, Value* v) {
  size_t pos = 0;
  if (!Unquote(line, &pos, &v->name) || pos >= line.size() || line[pos] != '=') return false;
  std::string rest = line.substr(pos + 1);
  if (rest.rfind("dword:", 0) == 0) {
    uint32_t d = static_cast<uint32_t>(std::strtoul(rest.c_str() + 6, nullptr, 16));
    v->type = kTypeDword;
    v->data.assign(reinterpret_cast<uint8_t*>(&d), reinterpret_cast<uint8_t*>(&d) + 4);
    return true;
  }
  if (rest.rfind("hex(", 0) == 0) {
    size_t close = rest.find("):");
    if (close == std::string::npos) return false;
    v->type = static_cast<uint32_t>(std::strtoul(rest.c_str() + 4, nullptr, 16));
    std::istringstream bytes(rest.substr(close + 2));
    std::string b;
    while (std::getline(bytes, b, ','))
      if (!b.empty()) v->data.push_back(static_cast<uint8_t>(std::strtoul(b.c_str(), nullptr, 16)));
    return true;
  }
  if (!rest.empty() && rest[0] == '"') {
    size_t p = 0;
    std::string s;
    if (!Unquote(rest, &p, &s)) return false;
    v->type = kTypeString;
    v->data.assign(s.begin(), s.end());
    // The quoted form leaves out the ending zero; it is put back so that the bytes match what
    // SetString stored.
    v->data.push_back(0);
    return true;
  }
  return false;
}

// Lines that cannot be read are skipped; false when there was any.
bool Parse(const std::string& text, Hive* hive) {
  bool clean = true;
  std::istringstream in(text);
  std::string line;
  // Values go to the last key header seen; a value line before the first header has no owner and
  // counts as unreadable.
  Key* cur = nullptr;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']') {
      std::string path = Normalize(line.substr(1, line.size() - 2));
      Key& k = hive->keys[path];
      k.path = path;
      cur = &k;
      continue;
    }
    Value v;
    if (cur && line[0] == '"' && ParseValue(line, &v))
      cur->values[v.name] = v;
    else
      clean = false;
  }
  return clean;
}

// Brings the hive in line with its file. When stat fails the registry counts as empty, not as
// damaged; otherwise an unchanged size and mtime spare the parse. Replacing the hive makes
// pointers into it stale.
void Load(Root root) {
  Hive& hive = HiveOf(root);
  struct stat st;
  std::string file = FileOf(root);
  if (::stat(file.c_str(), &st) != 0) {
    hive = Hive();
    hive.loaded = true;
    return;
  }
  if (hive.loaded && hive.size == st.st_size && hive.mtime.tv_sec == st.st_mtim.tv_sec &&
      hive.mtime.tv_nsec == st.st_mtim.tv_nsec)
    return;
  std::ifstream in(file, std::ios::binary);
  std::stringstream ss;
  if (in) ss << in.rdbuf();
  hive = Hive();
  // A file that exists but cannot be opened counts as damaged as well, so Save sets it aside
  // before writing a new one.
  hive.damaged = !in || !Parse(ss.str(), &hive);
  hive.loaded = true;
  // The stamp comes from the stat made before the read: a file replaced in between differs from it
  // and is parsed again on the next access.
  hive.size = st.st_size;
  hive.mtime = st.st_mtim;
}

// The unreadable file goes beside the new one before it is overwritten, so nothing is lost.
bool KeepDamaged(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return true;  // gone meanwhile: nothing to keep
  std::string bad = file + ".bad";
  std::ifstream in(file, std::ios::binary);
  bool kept = false;
  if (in) {
    std::stringstream ss;
    ss << in.rdbuf();
    std::string bytes = ss.str();
    kept = pfs::WriteHostFileAtomic(bad, bytes.data(), bytes.size());
  }
  // Without a copy, moving the file away still keeps its content. This can work even where the
  // file may not be read, because rename needs rights on the directory and not on the content.
  if (!kept && std::rename(file.c_str(), bad.c_str()) != 0) return false;
  Say("Registry: " + file + " could not be read whole; it is kept as " + bad + "\n");
  return true;
}

// A change that could not be stored: the hive is read again from the file, which is as it was.
bool Failed(Root root, const std::string& file, int err) {
  std::string error = file + ": " + std::strerror(err);
  if (error != WriteError()) Say("Registry: cannot write " + error + "\n");  // once for a run of them
  WriteError() = error;
  HiveOf(root).loaded = false;
  // Say and its sink may change errno, so the reason is put back for the caller.
  errno = err;
  return false;
}

bool Save(Root root) {
  Hive& hive = HiveOf(root);
  std::string out = "; Korvane registry\n";
  for (const auto& [path, key] : hive.keys) {
    out += "\n[" + key.path + "]\n";
    for (const auto& [n, v] : key.values) {
      out += "\"" + Escape(v.name) + "\"=";
      // The short forms are used only when they restore the exact bytes: a dword value that is not
      // four bytes long falls through to hex. The number 255 becomes dword:000000ff.
      if (v.type == kTypeDword && v.data.size() == 4) {
        uint32_t d;
        std::memcpy(&d, v.data.data(), 4);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", d);
        out += buf;
      } else if (v.type == kTypeString && !v.data.empty() && v.data.back() == 0 &&
                 std::memchr(v.data.data(), 0, v.data.size() - 1) == nullptr) {
        // Only the last byte is zero here, and it is left off. A string with a zero inside, or
        // with none at the end, takes the hex form, which keeps every byte.
        out += "\"" + Escape(std::string(v.data.begin(), v.data.end() - 1)) + "\"";
      } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf + Hex(v.data);
      }
      out += "\n";
    }
  }
  // Only the last level of the path is made. The result is not checked, since the directory may
  // well exist already; a real failure shows in the write below.
  std::string dir = RegistryDir();
  ::mkdir(dir.c_str(), 0755);
  std::string file = FileOf(root);
  if (hive.damaged && !KeepDamaged(file)) return Failed(root, file, errno);
  if (!pfs::WriteHostFileAtomic(file, out.data(), out.size())) return Failed(root, file, errno);
  hive.damaged = false;
  hive.loaded = false;  // pick up the new mtime on the next access
  return true;
}

Key* Find(Root root, const std::string& key) {
  Load(root);
  Hive& hive = HiveOf(root);
  auto it = hive.keys.find(Normalize(key));
  return it == hive.keys.end() ? nullptr : &it->second;
}

}  // namespace

void SetLogSink(LogSink sink) { Sink() = sink; }
std::string LastWriteError() { return WriteError(); }
void ClearLastWriteError() { WriteError().clear(); }

// Both hives are emptied because a file in the new directory could by chance have the size and
// mtime of the cached one.
void SetRegistryDir(const std::string& hostDir) {
  DirOverride() = hostDir;
  HiveOf(Root::CurrentUser) = Hive();
  HiveOf(Root::LocalMachine) = Hive();
}

std::string RegistryDir() {
  if (!DirOverride().empty()) return DirOverride();
  const char* env = std::getenv("KORVANE_REGISTRY_DIR");
  if (env && *env) return env;
  return pfs::ProgramDir() + "/registry";
}

// Walks the path from the top down: "A\B\C" gives the prefixes "A", "A\B" and, once find returns
// npos, the whole path. Levels that exist stay as they are, and with nothing added the file is not
// written.
bool CreateKey(Root root, const std::string& key) {
  std::string path = Normalize(key);
  if (path.empty()) return false;
  Load(root);
  Hive& hive = HiveOf(root);
  bool changed = false;
  for (size_t pos = 0; pos != std::string::npos;) {
    pos = path.find('\\', pos + 1);
    std::string prefix = path.substr(0, pos);
    if (hive.keys.find(prefix) == hive.keys.end()) {
      hive.keys[prefix].path = prefix;
      changed = true;
    }
  }
  return !changed || Save(root);
}

bool KeyExists(Root root, const std::string& key) { return Find(root, key) != nullptr; }

// Names the direct children only. For "A", the path "A\B" gives "B", while "A\B\C" has a further
// separator and "AB\C" has none right after the prefix.
std::vector<std::string> SubKeys(Root root, const std::string& key) {
  std::vector<std::string> out;
  std::string path = Normalize(key);
  if (!Find(root, path)) return out;
  for (const auto& [p, k] : HiveOf(root).keys) {
    if (p.size() > path.size() + 1 && strncasecmp(p.c_str(), path.c_str(), path.size()) == 0 &&
        p[path.size()] == '\\' && p.find('\\', path.size() + 1) == std::string::npos)
      out.push_back(k.path.substr(path.size() + 1));
  }
  return out;
}

bool DeleteKey(Root root, const std::string& key) {
  if (!Find(root, key) || !SubKeys(root, key).empty()) return false;
  // Erased by path rather than through the pointer from Find, since SubKeys loads again and may
  // have replaced the hive.
  HiveOf(root).keys.erase(Normalize(key));
  return Save(root);
}

std::vector<std::string> ValueNames(Root root, const std::string& key) {
  std::vector<std::string> out;
  if (Key* k = Find(root, key))
    for (const auto& [n, v] : k->values) out.push_back(v.name);
  return out;
}

bool SetValue(Root root, const std::string& key, const std::string& name, uint32_t type, const void* data,
              size_t size) {
  Key* k = Find(root, key);
  if (!k) return false;
  Value& v = k->values[name];
  if (v.name.empty()) v.name = name;
  v.type = type;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  v.data.assign(p, p + size);
  return Save(root);
}

bool GetValue(Root root, const std::string& key, const std::string& name, uint32_t* type, std::vector<uint8_t>* data) {
  Key* k = Find(root, key);
  if (!k) return false;
  auto it = k->values.find(name);
  if (it == k->values.end()) return false;
  if (type) *type = it->second.type;
  if (data) *data = it->second.data;
  return true;
}

bool DeleteValue(Root root, const std::string& key, const std::string& name) {
  Key* k = Find(root, key);
  if (!k || k->values.erase(name) == 0) return false;
  return Save(root);
}

bool SetDword(Root root, const std::string& key, const std::string& name, uint32_t value) {
  return SetValue(root, key, name, kTypeDword, &value, 4);
}

// Checks the size and not the type, so a binary value of four bytes is read as well. On failure
// *value is left untouched.
bool GetDword(Root root, const std::string& key, const std::string& name, uint32_t* value) {
  uint32_t type;
  std::vector<uint8_t> d;
  if (!GetValue(root, key, name, &type, &d) || d.size() != 4) return false;
  std::memcpy(value, d.data(), 4);
  return true;
}

bool SetString(Root root, const std::string& key, const std::string& name, const std::string& value) {
  return SetValue(root, key, name, kTypeString, value.c_str(), value.size() + 1);
}

// Takes a value of any type and cuts it at the first zero: the bytes of "ab", a zero and "c" give
// "ab". Without a zero the whole data is the text.
bool GetString(Root root, const std::string& key, const std::string& name, std::string* value) {
  uint32_t type;
  std::vector<uint8_t> d;
  if (!GetValue(root, key, name, &type, &d)) return false;
  value->assign(d.begin(), d.end());
  size_t nul = value->find('\0');
  if (nul != std::string::npos) value->resize(nul);
  return true;
}

}  // namespace preg
