/*
 * Splits the pattern at its last separator, lists the mapped host folder once in the constructor,
 * and then answers by index from that stored list. The pattern ".\\maps\\*.def" gives the folder
 * ".\\maps\\" and the name part "*.def"; one without a separator searches the current folder.
 */
#include "platform/tessera/FindFile.h"

#include "platform/fs/Fs.h"

namespace Tessera {

FindFile::FindFile(const char* pattern, int flag) {
  const std::string p = pattern ? pattern : "";
  const size_t cut = p.find_last_of("\\/");
  folder_ = cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
  const std::string host = folder_.empty() ? std::string(".") : pfs::MapWindowsPath(folder_);
  names_ = pfs::EnumerateHost(host, p.substr(folder_.size()).c_str(), flag == kDirectories);
}

String FindFile::name(int index) const {
  return index >= 0 && index < count() ? String(names_[static_cast<size_t>(index)]) : String();
}

String FindFile::path(int index) const {
  return index >= 0 && index < count() ? String(folder_ + names_[static_cast<size_t>(index)]) : String();
}

}  // namespace Tessera
