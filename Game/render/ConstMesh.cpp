// Mesh files: reading, the two cache lists and the writer.
#include "render/ConstMesh.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "render/CrTexture.h"
#include "render/CrTextureCache.h"
#include "services/ChunkFile.h"
#include "services/ChunkFileReader.h"
#include "services/ChunkFileWriter.h"
#include "services/CLogManager.h"
#include "services/StrDup.h"

namespace {

// The lists own the meshes through their next_ links, while the index holds the same pointers
// without owning them. Both must change together, or a lookup could return a mesh that is already
// deleted.
struct MeshModule {
  ConstMesh* lists[2] = {nullptr, nullptr};
  // Each list's meshes by folded directory and name: start-up asks for every mesh of every
  // animation, and a walk of the list per request grew with the square of their number.
  std::unordered_map<std::string, ConstMesh*> index[2];
  char detailDir[260] = {};
  char envmapDir[260] = {};
};

// The static is built on the first call, so static initialisers elsewhere may use the mesh
// settings without depending on initialisation order.
MeshModule& M() {
  static MeshModule m;
  return m;
}

// The 260 must match the size of the two directory arrays in MeshModule. Longer text is cut to 259
// characters plus the terminator, and null becomes an empty string.
void CopyDir(char* buffer, const char* text) {
  std::snprintf(buffer, 260, "%s", text ? text : "");
}

// The bits are copied with memcpy because reading an integer through a float pointer would break
// the aliasing rules.
float GetF32(const uint8_t* p) {
  uint32_t bits = chunkfile::GetU32(p);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

void PutF32(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  chunkfile::PutU32(p, bits);
}

// A 16-byte name field that may lack its terminator.
void ReadName(char* field, const uint8_t* p) {
  std::memcpy(field, p, MESH_NAME_SIZE);
  // A name that fills all 16 bytes loses its last character here, so the field can be used as a C
  // string.
  field[MESH_NAME_SIZE - 1] = '\0';
}

// At most 15 characters into a zero-filled field.
void PutName(uint8_t* field, const char* name) {
  // No terminator is written: the field must already be zero, which save ensures by clearing its
  // whole material block.
  std::memcpy(field, name, strnlen(name, MESH_NAME_SIZE - 1));
}

// The index key: directory and name without case, as the lists compare them.
std::string MeshKey(const char* dir, const char* name) {
  std::string key;
  for (const char* p = dir ? dir : ""; *p; ++p) key += static_cast<char>(FoldAsciiCase(static_cast<unsigned char>(*p)));
  // The zero byte keeps the two parts apart. Without it, directory "a" with name "bc" and
  // directory "ab" with name "c" would give the same key.
  key += '\0';
  for (const char* p = name ? name : ""; *p; ++p) key += static_cast<char>(FoldAsciiCase(static_cast<unsigned char>(*p)));
  return key;
}

// The list number is not checked here, so callers must pass 0 or 1.
ConstMesh* FindMesh(int list, const char* dir, const char* name) {
  const auto& index = M().index[list];
  const auto it = index.find(MeshKey(dir, name));
  return it == index.end() ? nullptr : it->second;
}

// Reads a whole chunk; empty when it is absent or cannot be read.
std::vector<uint8_t> ReadChunk(ChunkFileReader& file, uint32_t id, bool* present) {
  std::vector<uint8_t> data;
  *present = false;
  uint32_t size = file.GetChunkSize(id);
  // A chunk of size zero counts as absent, so present is set only when at least one byte was read.
  if (size == 0) return data;
  data.resize(size);
  if (file.ReadChunk(data.data(), id) != 0) {
    // A failed read may have filled part of the buffer. Clearing it keeps callers that look only
    // at the size from using those bytes.
    data.clear();
    return data;
  }
  *present = true;
  return data;
}

}  // namespace

void MeshSetName(char* field, const char* text) {
  // Clearing the whole field first leaves zeros behind a short name and supplies the terminator. A
  // 20-character text keeps its first 15 characters, and null gives an empty name.
  std::memset(field, 0, MESH_NAME_SIZE);
  if (text) std::memcpy(field, text, strnlen(text, MESH_NAME_SIZE - 1));
}

ConstMesh::ConstMesh(const char* dir, const char* name, bool permanent)
    : dir_(dir ? dir : ""), name_(name ? name : "") {
  load(permanent);
}

// Failure is not returned: the early exits leave the mesh without triangles, which is_loaded
// reports as false. Vertices must be read before triangles, whose indices are checked against
// them, and triangles before groups, which are sized by them.
void ConstMesh::load(bool permanent) {
  ChunkFileReader file(dir_.c_str(), name_.c_str());
  if (!file.IsOpen()) {
    LogGeneral("ConstMesh::ConstMesh: file not found %s\\%s\n", dir_.c_str(), name_.c_str());
    return;
  }
  if (file.GetVersion() != kFileVersion) {
    LogGeneral("ConstMesh::ConstMesh: invalid version %s\\%s\n", dir_.c_str(), name_.c_str());
    return;
  }
  if (file.GetType() != kFileType) {
    LogGeneral("ConstMesh::ConstMesh: not a mesh %s\\%s\n", dir_.c_str(), name_.c_str());
    return;
  }
  bool present = false;
  std::vector<uint8_t> data = ReadChunk(file, kChunkHeader, &present);
  // A short header fills just the words it holds completely: 8 bytes set the first two, and the
  // third stays zero.
  for (uint32_t i = 0; i < 3 && (i + 1) * 4 <= data.size(); ++i)
    header_[i] = chunkfile::GetU32(&data[i * 4]);

  data = ReadChunk(file, kChunkVertices, &present);
  // The division drops an incomplete record at the end of the chunk, so the copy below stays
  // within the data that was read.
  vertices_.resize(data.size() / sizeof(MeshVertex));
  if (!vertices_.empty()) std::memcpy(vertices_.data(), data.data(), vertices_.size() * sizeof(MeshVertex));

  data = ReadChunk(file, kChunkMaterial, &present);
  if (present) {
    read_material(data.data(), uint32_t(data.size()));
    bind_textures(permanent);
  } else {
    // The older layout is a fallback, tried when the newer material chunk is missing, empty or
    // unreadable.
    data = ReadChunk(file, kChunkOldMaterial, &present);
    if (present) {
      read_old_material(data.data(), uint32_t(data.size()));
      bind_textures(permanent);
    }
  }

  data = ReadChunk(file, kChunkTriangles, &present);
  triangles_.resize(data.size() / sizeof(MeshTriangle));
  if (!triangles_.empty())
    std::memcpy(triangles_.data(), data.data(), triangles_.size() * sizeof(MeshTriangle));
  // Drawing streams corners by these indices: a file pointing outside its vertices is refused.
  for (const MeshTriangle& t : triangles_) {
    for (uint32_t index : t.index) {
      if (index >= vertices_.size()) {
        LogGeneral("ConstMesh::ConstMesh: vertex index %u of %zu vertices %s\\%s\n", index,
                   vertices_.size(), dir_.c_str(), name_.c_str());
        // With no triangles left is_loaded is false, so get discards the mesh. The return also
        // skips finish_counts, leaving the group count and centroid at zero.
        triangles_.clear();
        vertices_.clear();
        return;
      }
    }
  }
  // Group bytes: a missing chunk or missing entries mean group 0.
  groups_.assign(triangles_.size(), 0);
  data = ReadChunk(file, kChunkGroups, &present);
  // Group bytes beyond the number of triangles are ignored.
  std::copy_n(data.begin(), std::min(data.size(), groups_.size()), groups_.begin());
  finish_counts();
}

// The group count is the highest group number plus one, not the number of groups in use: groups 0,
// 2 and 2 give 3. The centroid is the plain average of the vertices, so densely modelled areas
// pull it towards them.
void ConstMesh::finish_counts() {
  group_count_ = 0;
  for (uint8_t g : groups_) group_count_ = std::max(group_count_, int(g) + 1);
  centroid_ = {0.0f, 0.0f, 0.0f};
  // Without vertices the average would divide by zero, so the centroid stays at the origin.
  if (vertices_.empty()) return;
  Vec3 sum = {0.0f, 0.0f, 0.0f};
  for (const MeshVertex& v : vertices_) {
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
  }
  centroid_.Scale(&sum, 1.0f / float(vertices_.size()));
}

// Only the fields the chunk holds in full are taken; the others keep their defaults.
void ConstMesh::read_material(const uint8_t* p, uint32_t size) {
  MeshMaterial& m = material_;
  // A 60-byte chunk, for example, supplies the five fade values at 32 to 51 and the first two
  // scroll values at 52 to 59. The third scroll value would need 64 bytes and keeps its default.
  auto has = [size](uint32_t offset, uint32_t bytes) { return offset + bytes <= size; };
  if (has(0, 4)) m.diffuse = chunkfile::GetU32(p);
  if (has(4, 4)) m.ambient = chunkfile::GetU32(p + 4);
  if (has(8, 16)) ReadName(m.base_name, p + 8);
  if (has(24, 1)) m.two_sided = p[24] & 1u;
  if (has(28, 4)) m.animation_flags = chunkfile::GetU32(p + 28);
  for (uint32_t i = 0; i < 5; ++i)
    if (has(32 + i * 4, 4)) m.fade[i] = GetF32(p + 32 + i * 4);
  for (uint32_t i = 0; i < 4; ++i)
    if (has(52 + i * 4, 4)) m.scroll[i] = GetF32(p + 52 + i * 4);
  if (has(68, 1)) m.detail_tiling = p[68];
  if (has(69, 16)) ReadName(m.detail_name, p + 69);
  if (has(85, 1)) m.env_param = p[85];
  if (has(86, 16)) ReadName(m.env_name, p + 86);
  // The file keeps the pairs in the order main, third, second.
  static const int kPair[3] = {MESH_BLEND_MAIN, MESH_BLEND_THIRD, MESH_BLEND_SECOND};
  for (uint32_t i = 0; i < 3; ++i) {
    // Later pairs lie further on in the chunk, so the first missing one ends the loop.
    if (!has(102 + i * 2, 2)) break;
    m.src_blend[kPair[i]] = p[102 + i * 2];
    m.dst_blend[kPair[i]] = p[103 + i * 2];
  }
  if (has(108, 1)) m.reserved = p[108];
}

// This layout matches the first 25 bytes of the newer one. Detail, environment, animation and
// blend fields are not in it and keep their defaults.
void ConstMesh::read_old_material(const uint8_t* p, uint32_t size) {
  MeshMaterial& m = material_;
  if (size >= 4) m.diffuse = chunkfile::GetU32(p);
  if (size >= 8) m.ambient = chunkfile::GetU32(p + 4);
  if (size >= 24) ReadName(m.base_name, p + 8);
  if (size >= 25) m.two_sided = p[24] & 1u;
}

// The base texture comes from the mesh's own directory, the others from the module's directories,
// which must therefore be set before the mesh loads. An empty name requests no texture.
void ConstMesh::bind_textures(bool permanent) {
  MeshMaterial& m = material_;
  const uint32_t group = permanent ? CR_TGROUP_PERMANENT : CR_TGROUP_MISSION;
  if (m.base_name[0]) m.base_texture = crTGet(dir_.c_str(), m.base_name, group);
  if (m.detail_name[0]) {
    if (crDetailTextureCaps) {
      // With bump support, the detail name "rock" loads "rock_embm".
      std::string bump = std::string(m.detail_name) + "_embm";
      m.detail_texture = crTGetBumpmap(M().detailDir, bump.c_str(), group, 0, 1.0f);
    } else {
      m.detail_texture = crTGet(M().detailDir, m.detail_name, group);
    }
  }
  if (m.env_name[0]) m.env_texture = crTGet(M().envmapDir, m.env_name, group);
}

void ConstMesh::header_vector(uint32_t out[3]) const {
  for (int i = 0; i < 3; ++i) out[i] = header_[i];
}

void ConstMesh::set_header_vector(const uint32_t values[3]) {
  for (int i = 0; i < 3; ++i) header_[i] = values[i];
}

// Later calls with the same directory and name, in whatever letter case, return the same pointer.
// The cache keeps ownership, so callers must not delete it.
ConstMesh* ConstMesh::get(const char* dir, const char* name, int list) {
  if (list != 0 && list != 1) return nullptr;
  if (ConstMesh* m = FindMesh(list, dir, name)) return m;
  auto* mesh = new ConstMesh(dir, name, list == 1);
  if (!mesh->is_loaded()) {
    delete mesh;
    // The second attempt looks in a sibling directory: "data\tank" becomes "data\tank\..\common",
    // which is "data\common".
    std::string common = std::string(dir ? dir : "") + "\\..\\common";
    mesh = new ConstMesh(common.c_str(), name, list == 1);
    if (!mesh->is_loaded()) {
      delete mesh;
      return nullptr;
    }
  }
  mesh->next_ = M().lists[list];
  M().lists[list] = mesh;
  M().index[list][MeshKey(mesh->dir_.c_str(), mesh->name_.c_str())] = mesh;
  return mesh;
}

ConstMesh* ConstMesh::find_permanent(const char* dir, const char* name) {
  return FindMesh(1, dir, name);
}

// Pointers handed out earlier for this list are invalid afterwards. A list number other than 0 or
// 1 frees nothing and returns 0.
int ConstMesh::release(int list) {
  if (list != 0 && list != 1) return 0;
  int count = 0;
  ConstMesh* m = M().lists[list];
  while (m) {
    // The link has to be read before the delete, because it is stored in the mesh itself.
    ConstMesh* next = m->next_;
    delete m;
    m = next;
    ++count;
  }
  M().lists[list] = nullptr;
  M().index[list].clear();
  LogGeneral("ConstMesh::release(%d): %d meshes\n", list, count);
  return count;
}

void ConstMesh::set_detail_bump_capable(bool on) { crDetailTextureCaps = on; }
bool ConstMesh::detail_bump_capable() { return crDetailTextureCaps; }

void ConstMesh::set_detail_dir(const char* text) { CopyDir(M().detailDir, text); }
void ConstMesh::set_envmap_dir(const char* text) { CopyDir(M().envmapDir, text); }
const char* ConstMesh::detail_dir() { return M().detailDir; }
const char* ConstMesh::envmap_dir() { return M().envmapDir; }

// The offsets below mirror those in read_material, and a change to one side needs the same change
// in the other. Only the newer material layout is written.
int ConstMesh::save(const char* dir, const char* name) const {
  ChunkFileWriter file(dir, name);
  if (!file.IsOpen()) return -1;
  file.SetType(kFileType);
  file.SetVersion(kFileVersion);

  uint8_t header[12];
  for (int i = 0; i < 3; ++i) chunkfile::PutU32(header + i * 4, header_[i]);
  // Zero filling gives unused bytes a fixed value and terminates the names that PutName copies.
  uint8_t mat[kMaterialSize] = {};
  const MeshMaterial& m = material_;
  chunkfile::PutU32(mat, m.diffuse);
  chunkfile::PutU32(mat + 4, m.ambient);
  PutName(mat + 8, m.base_name);
  mat[24] = m.two_sided ? 1 : 0;
  chunkfile::PutU32(mat + 28, m.animation_flags);
  for (int i = 0; i < 5; ++i) PutF32(mat + 32 + i * 4, m.fade[i]);
  for (int i = 0; i < 4; ++i) PutF32(mat + 52 + i * 4, m.scroll[i]);
  mat[68] = m.detail_tiling;
  PutName(mat + 69, m.detail_name);
  mat[85] = m.env_param;
  PutName(mat + 86, m.env_name);
  mat[102] = m.src_blend[MESH_BLEND_MAIN];
  mat[103] = m.dst_blend[MESH_BLEND_MAIN];
  mat[104] = m.src_blend[MESH_BLEND_THIRD];
  mat[105] = m.dst_blend[MESH_BLEND_THIRD];
  mat[106] = m.src_blend[MESH_BLEND_SECOND];
  mat[107] = m.dst_blend[MESH_BLEND_SECOND];
  mat[108] = m.reserved;

  // The chunk gets one byte per triangle, with group 0 where groups_ has no entry.
  std::vector<uint8_t> groups(triangles_.size(), 0);
  std::copy_n(groups_.begin(), std::min(groups.size(), groups_.size()), groups.begin());
  // The chain stops at the first chunk that fails, and Finish is then not called.
  if (file.WriteChunk(kChunkHeader, sizeof header, header) != 0 ||
      file.WriteChunk(kChunkVertices, uint32_t(vertices_.size() * sizeof(MeshVertex)),
                      vertices_.data()) != 0 ||
      file.WriteChunk(kChunkMaterial, kMaterialSize, mat) != 0 ||
      file.WriteChunk(kChunkTriangles, uint32_t(triangles_.size() * sizeof(MeshTriangle)),
                      triangles_.data()) != 0 ||
      file.WriteChunk(kChunkGroups, uint32_t(groups.size()), groups.data()) != 0)
    return -1;
  return file.Finish() == 0 ? 0 : -1;
}
