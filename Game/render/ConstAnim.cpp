// Animation files: reading, the two cache lists and the node queries.
#include "render/ConstAnim.h"

#include <cstring>

#include "render/AnimPose.h"
#include "render/ConstMesh.h"
#include "services/ChunkFile.h"
#include "services/ChunkFileReader.h"
#include "services/CLogManager.h"
#include "services/StrDup.h"

namespace {

// Returns a reference so that callers can replace the head. The index is not checked here; only 0
// (mission) and 1 (permanent) are valid.
ConstAnim*& List(int list) {
  static ConstAnim* lists[2] = {nullptr, nullptr};
  return lists[list];
}

bool Same(const char* a, const char* b) { return StrCmpNoCase(a, b ? b : "") == 0; }

// A missing or empty chunk and a failed read all give false with out left empty, so callers can
// reuse one buffer without seeing old bytes.
bool ReadWhole(ChunkFileReader& file, uint32_t id, std::vector<uint8_t>* out) {
  out->clear();
  uint32_t size = file.GetChunkSize(id);
  if (size == 0) return false;
  out->resize(size);
  if (file.ReadChunk(out->data(), id) != 0) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace

// Cache list links live in the object; the list heads are module state.
ConstAnim* ConstAnim::get(const char* dir, const char* name, int list) {
  if (list != 0 && list != 1) return nullptr;
  for (ConstAnim* a = List(list); a; a = a->next_)
    if (Same(a->dir(), dir) && Same(a->name(), name)) return a;
  auto* anim = new ConstAnim(dir, name, list == 1);
  // A failed load is not cached, so the next request for the same name tries the file again.
  if (!anim->is_loaded()) {
    delete anim;
    return nullptr;
  }
  anim->next_ = List(list);
  List(list) = anim;
  return anim;
}

// Searches the permanent list only and never loads anything.
ConstAnim* ConstAnim::find_permanent(const char* dir, const char* name) {
  for (ConstAnim* a = List(1); a; a = a->next_)
    if (Same(a->dir(), dir) && Same(a->name(), name)) return a;
  return nullptr;
}

// Every pointer handed out from this list is dead afterwards. The meshes the animations point to
// are not deleted here, since meshes_ does not own them.
int ConstAnim::release(int list) {
  if (list != 0 && list != 1) return 0;
  int count = 0;
  for (ConstAnim* a = List(list); a;) {
    ConstAnim* next = a->next_;
    delete a;
    a = next;
    ++count;
  }
  List(list) = nullptr;
  LogGeneral("ConstAnim::release(%d): %d animations\n", list, count);
  return count;
}

ConstAnim::ConstAnim(const char* dir, const char* name, bool permanent) {
  // With no name, a\b\c.ani becomes dir a\b and name c.ani; a path without a backslash goes wholly
  // into name_ and dir_ stays empty.
  if (!name || !*name) {
    std::string path = dir ? dir : "";
    size_t cut = path.rfind('\\');
    if (cut == std::string::npos) {
      name_ = path;
    } else {
      dir_ = path.substr(0, cut);
      name_ = path.substr(cut + 1);
    }
  } else {
    dir_ = dir ? dir : "";
    name_ = name;
  }
  load(permanent);
}

ConstAnim::~ConstAnim() = default;

// Each early return leaves loaded_ false, which is how get learns of the failure. Names must be
// read before load_node, which builds file names from them, and the child lists before
// check_hierarchy and finish, which walk them.
void ConstAnim::load(bool permanent) {
  ChunkFileReader file(dir_.c_str(), name_.c_str());
  if (!file.IsOpen() || file.GetVersion() != kFileVersion) return;
  std::vector<uint8_t> data;
  if (!ReadWhole(file, kChunkCounts, &data) || data.size() < 12) {
    LogGeneral("ConstAnim::ConstAnim(%s, %s): no counts\n", dir_.c_str(), name_.c_str());
    return;
  }
  uint32_t nodes = chunkfile::GetU32(&data[0]);
  uint32_t frames = chunkfile::GetU32(&data[4]);
  int32_t root = int32_t(chunkfile::GetU32(&data[8]));
  // The first two limits alone would still allow 4096 x 65536 = 268435456 track entries, so the
  // product is held to 4194304 before the tracks are allocated. A file with 4096 nodes can thus
  // have at most 1024 frames.
  if (nodes > kMaxNodes || frames > kMaxFrames || uint64_t(nodes) * frames > kMaxTrackEntries) {
    LogGeneral("ConstAnim::ConstAnim(%s, %s): %u nodes of %u frames refused\n", dir_.c_str(),
               name_.c_str(), nodes, frames);
    return;
  }
  node_count_ = nodes;
  frame_count_ = frames;
  root_ = root;
  names_.assign(nodes, std::string());
  children_.assign(nodes, {});
  // -1 means no matrix at that frame, and a node without a track chunk keeps it throughout.
  tracks_.assign(nodes, std::vector<int32_t>(frames, -1));
  meshes_.assign(nodes, nullptr);
  emitters_.resize(nodes);
  types_.assign(nodes, 0);

  for (uint32_t i = 0; i < nodes; ++i) {
    // The node number sits in the upper 16 bits of a chunk id: node 2 has its name at 131072, its
    // track at 131330 and its children at 131331. strnlen stops at the chunk's end if the name has
    // no terminator.
    if (!ReadWhole(file, i * 65536u, &data)) continue;
    names_[i].assign(reinterpret_cast<const char*>(data.data()), strnlen(reinterpret_cast<const char*>(data.data()), data.size()));
  }
  if (ReadWhole(file, kChunkPool, &data)) {
    // A stored matrix is 4 rows of 3 floats, 48 bytes; the fourth column stays as SetIdentity left
    // it. Row 3, column 0 is read from byte 36 and lands in m[12]. A partial matrix at the end is
    // dropped.
    pool_.resize(data.size() / 48);
    for (size_t k = 0; k < pool_.size(); ++k) {
      Matrix4& m = pool_[k];
      m.SetIdentity();
      for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
          uint32_t bits = chunkfile::GetU32(&data[k * 48 + size_t(row * 3 + col) * 4]);
          std::memcpy(&m.m[row * 4 + col], &bits, 4);
        }
    }
  }
  for (uint32_t i = 0; i < nodes; ++i) {
    if (!ReadWhole(file, i * 65536u + kChunkTrack, &data)) continue;
    // A short track leaves the remaining frames at -1; entries past the frame count are ignored.
    size_t n = std::min<size_t>(frames, data.size() / 4);
    for (size_t f = 0; f < n; ++f) tracks_[i][f] = int32_t(chunkfile::GetU32(&data[f * 4]));
  }
  bool failed = false;
  for (uint32_t i = 0; i < nodes && !failed; ++i) failed = !load_node(int(i), permanent);

  bool replaced = false;
  for (uint32_t i = 0; i < nodes; ++i) {
    if (!ReadWhole(file, i * 65536u + kChunkChildren, &data)) continue;
    std::vector<uint32_t>& list = children_[i];
    list.resize(data.size() / 4);
    for (size_t j = 0; j < list.size(); ++j) {
      list[j] = chunkfile::GetU32(&data[j * 4]);
      // An invalid child becomes node 0 so that check_hierarchy can index its arrays with it. The
      // altered tree must still pass that check.
      if (list[j] >= nodes) {
        list[j] = 0;
        replaced = true;
      }
    }
  }
  if (replaced)
    LogGeneral("ConstAnim::ConstAnim(%s, %s): invalid hierarchy\n", dir_.c_str(), name_.c_str());
  if (!failed && !check_hierarchy()) failed = true;

  if (failed) {
    // With node_count_ at 0, InRange refuses every index and the guarded queries return their
    // empty answers. loaded_ stays false because finish is not reached.
    emitters_.clear();
    emitters_.resize(nodes);
    types_.assign(nodes, 0);
    node_count_ = 0;
    return;
  }
  finish();
}

// Opens the node's file beside the animation, else in the common directory.
bool ConstAnim::load_node(int i, bool permanent) {
  std::string file = names_[size_t(i)] + ".msh";
  std::string common = dir_ + "\\..\\common";
  ChunkFileReader own(dir_.c_str(), file.c_str());
  ChunkFileReader* reader = &own;
  std::unique_ptr<ChunkFileReader> other;
  if (!own.IsOpen()) {
    other = std::make_unique<ChunkFileReader>(common.c_str(), file.c_str());
    reader = other.get();
    if (!reader->IsOpen()) {
      LogGeneral("ConstAnim::ConstAnim: file %s\\%s not found\n", common.c_str(), file.c_str());
      return false;
    }
  }
  // The file is opened here to learn the node's type; emitter data is then read through the same
  // reader, while a mesh is requested from the mesh cache by name.
  int type = int(reader->GetType());
  types_[size_t(i)] = type;
  if (type == ANIM_NODE_MESH) {
    // Closes the common file, if one was opened, before the mesh is requested. reader may dangle
    // from here on and must not be used in this branch.
    other.reset();
    ConstMesh* mesh = permanent ? ConstMesh::get_permanent(dir_.c_str(), file.c_str())
                                : ConstMesh::get_mission(dir_.c_str(), file.c_str());
    if (!mesh) {
      LogGeneral("ConstAnim::ConstAnim: failed to load %s\\%s\n", dir_.c_str(), file.c_str());
      return false;
    }
    meshes_[size_t(i)] = mesh;
  } else if (type == ANIM_NODE_EMITTER) {
    auto rec = std::make_unique<EmitterNodeRecord>();
    std::vector<uint8_t> data;
    // A short chunk leaves the rest of params zero; a longer one is cut at 280 bytes.
    if (ReadWhole(*reader, kChunkEmitterParams, &data))
      std::memcpy(rec->params, data.data(), std::min<size_t>(data.size(), EmitterNodeRecord::kParamsSize));
    if (ReadWhole(*reader, kChunkEmitterEntries, &data)) {
      // Only whole entries count: 20 bytes give 2 entries and the last 4 bytes are dropped.
      rec->entry_count = int(data.size() / EmitterNodeRecord::kEntrySize);
      rec->entries.assign(data.begin(), data.begin() + rec->entry_count * EmitterNodeRecord::kEntrySize);
    }
    if (ReadWhole(*reader, kChunkEmitterKeys, &data)) {
      rec->key_count = int(data.size() / EmitterNodeRecord::kKeySize);
      rec->keys.assign(data.begin(), data.begin() + rec->key_count * EmitterNodeRecord::kKeySize);
    }
    // The record belongs to the animation, so pointers from node_emitter live only as long as it
    // does.
    emitters_[size_t(i)] = std::move(rec);
  } else if (type != ANIM_NODE_EMPTY) {
    // An unknown type is logged but does not fail the load; node_object returns null for such a
    // node.
    LogGeneral("ConstAnim::ConstAnim: unknown node %s\\%s\n", dir_.c_str(), file.c_str());
  }
  return true;
}

// The walks recurse from node to child: a child list that leads back to an ancestor, a node
// with two parents or a chain deeper than the matrix stack is refused.
bool ConstAnim::check_hierarchy() {
  const uint32_t n = node_count_;
  // A child listed twice by the same parent also counts twice, so it is refused like a node with
  // two parents.
  std::vector<int> parents(n, 0);
  for (uint32_t i = 0; i < n; ++i)
    for (uint32_t c : children_[i]) ++parents[c];
  bool ok = true;
  for (uint32_t i = 0; i < n && ok; ++i) ok = parents[i] <= 1;
  // Depth from every top node; a node on a cycle is never reached from a top node.
  std::vector<int> depth(n, -1);
  std::vector<uint32_t> stack;
  for (uint32_t i = 0; i < n && ok; ++i) {
    // Only nodes without a parent start a walk. As each node has at most one parent by now, none
    // is pushed twice and the loop ends.
    if (parents[i] != 0) continue;
    depth[i] = 1;
    stack.push_back(i);
    while (!stack.empty() && ok) {
      uint32_t k = stack.back();
      stack.pop_back();
      for (uint32_t c : children_[k]) {
        depth[c] = depth[k] + 1;
        // Top nodes have depth 1, so a chain of 48 nodes passes and one of 49 fails.
        if (depth[c] > kMaxDepth) ok = false;
        stack.push_back(c);
      }
    }
  }
  // A depth still at -1 marks a node that no top node leads to, which means it lies on or below a
  // cycle.
  for (uint32_t i = 0; i < n && ok; ++i) ok = depth[i] > 0;
  if (!ok)
    LogGeneral("ConstAnim::ConstAnim(%s, %s): node tree has a cycle, a shared node or is deeper "
               "than %d\n", dir_.c_str(), name_.c_str(), kMaxDepth);
  return ok;
}

const char* ConstAnim::node_name(int i) const { return InRange(i) ? names_[size_t(i)].c_str() : ""; }

// The caller must check node_type before casting: the pointer is a ConstMesh for a mesh node and
// an EmitterNodeRecord for an emitter node.
const void* ConstAnim::node_object(int i) const {
  if (!InRange(i)) return nullptr;
  if (types_[size_t(i)] == ANIM_NODE_MESH) return meshes_[size_t(i)];
  if (types_[size_t(i)] == ANIM_NODE_EMITTER) return emitters_[size_t(i)].get();
  return nullptr;
}

ConstMesh* ConstAnim::node_mesh(int i) const {
  return InRange(i) && types_[size_t(i)] == ANIM_NODE_MESH ? meshes_[size_t(i)] : nullptr;
}

const EmitterNodeRecord* ConstAnim::node_emitter(int i) const {
  return InRange(i) && types_[size_t(i)] == ANIM_NODE_EMITTER ? emitters_[size_t(i)].get() : nullptr;
}

int ConstAnim::matrix_index(int i, int f) const {
  if (!InRange(i) || f < 0 || uint32_t(f) >= frame_count_) return -1;
  return tracks_[size_t(i)][size_t(f)];
}

const Matrix4* ConstAnim::node_matrix(int i, int f) const {
  int k = matrix_index(i, f);
  // Track values come from the file unchecked, so an index past the pool is caught here and
  // answers null, as a frame without a matrix does.
  if (k < 0 || size_t(k) >= pool_.size()) return nullptr;
  return &pool_[size_t(k)];
}

// Ignores case and returns the first match. A null name compares as empty and so finds the first
// unnamed node, if there is one.
int ConstAnim::find_node(const char* name) const {
  for (uint32_t i = 0; i < node_count_; ++i)
    if (Same(names_[i].c_str(), name)) return int(i);
  return -1;
}

bool ConstAnim::is_mirrored(int i) const {
  if (!InRange(i) || size_t(i) / 32 >= mirrored_.size()) return false;
  // One bit per node, 32 to a word: node 37 is bit 5 of word 1.
  return (mirrored_[size_t(i) / 32] >> (i % 32)) & 1u;
}

Vec3 ConstAnim::rest_axis(int i, int a) const {
  // A bad node or axis gives the zero vector, which differs from the unit axis kept by a valid
  // node that the rest walk did not reach.
  if (!InRange(i) || a < 0 || a > 2 || size_t(i) >= rest_[a].size()) return {0.0f, 0.0f, 0.0f};
  return rest_[a][size_t(i)];
}
