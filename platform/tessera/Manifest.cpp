/*
 * Makes, verifies and parses the signed file list. MakeSignedManifest() walks a folder, writes one
 * line per file and signs the text; ReadSignedManifest() goes the other way, checking the
 * signature over the exact bytes before ParseManifestBody() looks at them. Both sides use
 * PlainRelativeName(), so a name the maker leaves out is also one the reader refuses.
 */
#include "platform/tessera/Manifest.h"

#include <algorithm>
#include <filesystem>

namespace Tessera {
namespace {

constexpr const char* kHeader = "HWGC-MIRROR 1";
constexpr const char* kSignaturePrefix = "signature ";

}  // namespace

bool PlainRelativeName(const std::string& name) {
  if (name.empty() || name.size() > kMaxManifestName) return false;
  size_t start = 0;
  for (;;) {
    const size_t slash = name.find('/', start);
    // Checks one part per round. "maps/a.def" gives "maps" and "a.def"; a leading, doubled or
    // trailing slash gives an empty part and fails, which rules out absolute paths.
    const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (part.empty() || part[0] == '.') return false;
    for (unsigned char c : part)
      if (c < 0x20 || c == 0x7F || c == '\\' || c == ':') return false;
    if (slash == std::string::npos) return true;
    start = slash + 1;
  }
}

// Entries read before a bad line stay in *entries, so the list counts only when the result is
// true.
bool ParseManifestBody(const std::string& body, std::vector<ManifestEntry>* entries, std::string* error) {
  entries->clear();
  // The comma form sets *error first and then returns false.
  if (body.size() > kMaxManifestBytes) return *error = "the manifest is too large", false;
  size_t at = 0;
  bool header = true;
  while (at < body.size()) {
    const size_t end = body.find('\n', at);
    // Each line needs its newline, the last one too, so a text cut off inside a line is noticed.
    if (end == std::string::npos) return *error = "the manifest's last line is cut off", false;
    const std::string line = body.substr(at, end - at);
    at = end + 1;
    if (header) {
      if (line != kHeader) return *error = "not a mirror manifest", false;
      header = false;
      continue;
    }
    // <64 hex> <size> <name>
    const size_t space1 = line.find(' ');
    const size_t space2 = space1 == std::string::npos ? space1 : line.find(' ', space1 + 1);
    ManifestEntry e;
    if (space2 == std::string::npos || !FromHex(line.substr(0, space1), e.digest.data(), e.digest.size()))
      return *error = "a manifest line cannot be read", false;
    const std::string size = line.substr(space1 + 1, space2 - space1 - 1);
    // Digits alone rule out a sign, and at most 12 of them fit an int64_t, so stoll cannot throw.
    if (size.empty() || size.size() > 12 || !std::all_of(size.begin(), size.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return *error = "a manifest size cannot be read", false;
    e.size = std::stoll(size);
    // The name is the rest of the line, so it may contain spaces.
    e.name = line.substr(space2 + 1);
    if (e.size > kMaxMirrorFile) return *error = "a manifest file is too large", false;
    if (!PlainRelativeName(e.name)) return *error = "the manifest names a file outside the folder", false;
    for (const ManifestEntry& other : *entries)
      if (other.name == e.name) return *error = "the manifest names a file twice", false;
    if (entries->size() >= kMaxManifestEntries) return *error = "the manifest has too many files", false;
    entries->push_back(std::move(e));
  }
  if (header) return *error = "not a mirror manifest", false;
  return true;
}

bool ReadSignedManifest(const std::string& text, const PublicKey& key, std::vector<ManifestEntry>* entries,
                        std::string* error) {
  entries->clear();
  const size_t end = text.find('\n');
  const std::string prefix = kSignaturePrefix;
  Signature signature;
  // The extra 256 bytes leave room for the signature line, which takes 10 + 128 + 1 = 139.
  if (text.size() > kMaxManifestBytes + 256 || end == std::string::npos || text.compare(0, prefix.size(), prefix) != 0 ||
      !FromHex(text.substr(prefix.size(), end - prefix.size()), signature.data(), signature.size()))
    return *error = "the manifest is not signed", false;
  const std::string body = text.substr(end + 1);
  // The body is checked as received, before any parsing, so its line endings and spacing count
  // too.
  if (!VerifyBytes(key, body.data(), body.size(), signature))
    return *error = "the manifest's signature is not the publisher's", false;
  return ParseManifestBody(body, entries, error);
}

bool MakeSignedManifest(const std::string& folder, const SecretKey& key, std::string* text, std::string* error) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = fs::relative(it->path(), folder, ec).generic_string();
    if (!PlainRelativeName(name)) {
      // A folder whose name begins with a dot, such as the staging folder, is not entered. The
      // same rule keeps the manifest file out of its own list.
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) names.push_back(name);
  }
  if (ec) return *error = folder + ": " + ec.message(), false;
  // The directory walk has no fixed order; sorting makes the same files give the same body.
  std::sort(names.begin(), names.end());
  std::string body = std::string(kHeader) + "\n";
  for (const std::string& name : names) {
    Digest digest;
    int64_t size = 0;
    if (!DigestFile(folder + "/" + name, &digest, &size)) return *error = name + ": cannot be read", false;
    body += ToHex(digest.data(), digest.size()) + " " + std::to_string(size) + " " + name + "\n";
  }
  // The signature covers these exact bytes, so nothing may be added to the body after this point.
  const Signature signature = SignBytes(key, body.data(), body.size());
  *text = kSignaturePrefix + ToHex(signature.data(), signature.size()) + "\n" + body;
  return true;
}

}  // namespace Tessera
