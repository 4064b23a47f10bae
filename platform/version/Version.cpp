#include "platform/version/Version.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace pver {

namespace {

bool Init() {
  static const bool ok = elf_version(EV_CURRENT) != EV_NONE;
  return ok;
}

// libelf checks each section's and note's extent against the image before it hands them out.
bool FindNote(Elf* elf, FileVersion* out) {
  if (!elf || elf_kind(elf) != ELF_K_ELF) return false;
  Elf_Scn* scn = nullptr;
  while ((scn = elf_nextscn(elf, scn)) != nullptr) {
    GElf_Shdr shdr;
    if (!gelf_getshdr(scn, &shdr) || shdr.sh_type != SHT_NOTE) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (!data || !data->d_buf) continue;
    size_t offset = 0;
    GElf_Nhdr note;
    size_t nameOffset = 0, descOffset = 0;
    while (offset < data->d_size &&
           (offset = gelf_getnote(data, offset, &note, &nameOffset, &descOffset)) > 0) {
      const char* base = static_cast<const char*>(data->d_buf);
      if (note.n_type == kNoteType && note.n_namesz == sizeof kNoteOwner &&
          std::memcmp(base + nameOffset, kNoteOwner, sizeof kNoteOwner) == 0 && note.n_descsz == 8) {
        const uint8_t* d = reinterpret_cast<const uint8_t*>(base + descOffset);
        const uint32_t a = d[0] | d[1] << 8, b = d[2] | d[3] << 8, c = d[4] | d[5] << 8, e = d[6] | d[7] << 8;
        out->high = a << 16 | b;
        out->low = c << 16 | e;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

bool ReadFileVersion(const std::string& path, FileVersion* out) {
  if (!Init()) return false;
  // Without O_NONBLOCK a FIFO would wait here for a writer; only a plain file has a version.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return false;
  }
  Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
  FileVersion v;
  const bool ok = FindNote(elf, &v);
  if (elf) elf_end(elf);
  close(fd);
  if (ok) *out = v;
  return ok;
}

bool ReadVersionNote(const uint8_t* data, size_t size, FileVersion* out) {
  if (!Init() || !data) return false;
  // libelf may convert the image in place (another byte order): it gets a copy.
  std::vector<char> image(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
  Elf* elf = elf_memory(image.data(), image.size());
  FileVersion v;
  const bool ok = FindNote(elf, &v);
  if (elf) elf_end(elf);
  if (ok) *out = v;
  return ok;
}

}  // namespace pver
