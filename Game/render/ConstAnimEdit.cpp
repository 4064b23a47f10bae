// Animation hierarchies: mirrored set, rest axes, node positions, editing and the writer.
#include <cmath>
#include <cstring>

#include "render/AnimPose.h"
#include "render/ConstAnim.h"
#include "services/ChunkFile.h"
#include "services/ChunkFileWriter.h"

namespace {

// The axis swap of model files (z up) into the world (y up).
const Matrix4& AxisSwap() {
  // Exchanges y and z, so (1, 2, 3) becomes (1, 3, 2). Applying it twice gives the point back.
  static const Matrix4 swap = {{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
  return swap;
}

// child x parent: a point goes through the child's matrix first.
Matrix4 Then(const Matrix4& child, const Matrix4& parent) {
  Matrix4 out;
  Matrix4::Multiply(&out, &parent, &child);
  return out;
}

// The sum of all 12 differences must stay below 0.001, not each one alone. The fourth column is
// left out because files do not store it.
bool SameMatrix(const Matrix4& a, const Matrix4& b) {
  float sum = 0.0f;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col) sum += std::fabs(a.m[row * 4 + col] - b.m[row * 4 + col]);
  return sum < 0.001f;
}

// The first entry within the tolerance wins, so the matrix read back may differ slightly from the
// one given. Entries are shared between nodes and frames and must not be changed in place.
int FindOrAppend(std::vector<Matrix4>* pool, const Matrix4& m) {
  for (size_t k = 0; k < pool->size(); ++k)
    if (SameMatrix((*pool)[k], m)) return int(k);
  pool->push_back(m);
  return int(pool->size() - 1);
}

void PutF32(uint8_t* p, float f) {
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  chunkfile::PutU32(p, bits);
}

}  // namespace

// For an animation built in memory, call this after the matrices, children and root are set.
// Without a valid root the rest axes all stay unit axes.
void ConstAnim::finish() {
  compute_mirrored();
  compute_rest_axes();
  loaded_ = true;
}

void ConstAnim::compute_mirrored() {
  mirrored_.assign((node_count_ + 31) / 32, 0);
  for (uint32_t i = 0; i < node_count_; ++i) {
    const Matrix4* m = node_matrix(int(i), 0);
    if (!m) continue;
    Vec3 r0 = {m->m[0], m->m[1], m->m[2]}, r1 = {m->m[4], m->m[5], m->m[6]},
         r2 = {m->m[8], m->m[9], m->m[10]};
    Vec3 c;
    c.Cross(&r0, &r1);
    // This is the determinant of the 3 x 3 part: a negative value means the matrix mirrors. Only
    // the node's own matrix counts, not those of its parents.
    if (c.Dot(&r2) < 0.0f) mirrored_[i / 32] |= 1u << (i % 32);
  }
}

// Nodes the walk does not reach keep the unit axes.
void ConstAnim::compute_rest_axes() {
  const Vec3 unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int a = 0; a < 3; ++a) rest_[a].assign(node_count_, unit[a]);
  Matrix4 id;
  id.SetIdentity();
  if (InRange(root_)) rest_walk(root_, id, 0);
}

void ConstAnim::rest_walk(int node, const Matrix4& parent, int depth) {
  const Matrix4* m = node_matrix(node, 0);
  // A node without a frame-0 matrix ends its branch, so its descendants keep the unit axes too.
  // The depth limit also stops cycles made with add_child, which check_hierarchy does not see.
  if (!m || depth > kMaxDepth) return;
  Matrix4 t = Then(*m, parent);
  // Axis a is column a of the combined matrix: for a = 1, elements 1, 5 and 9. No axis swap is
  // applied, so these are in model axes.
  for (int a = 0; a < 3; ++a) rest_[a][size_t(node)] = {t.m[a], t.m[4 + a], t.m[8 + a]};
  for (uint32_t c : children_[size_t(node)]) rest_walk(int(c), t, depth + 1);
}

Vec3* ConstAnim::node_position(Vec3* out, const Quat* orientation, int i, int f,
                               const AnimPose* pose) const {
  // The result stays zero if the target is not reached, which looks the same as a node at the
  // object's origin.
  out->Set(0.0f, 0.0f, 0.0f);
  Matrix4 t;
  if (orientation)
    orientation->ToMatrix(&t);
  else
    t.SetIdentity();
  // The swap comes before the orientation, since the orientation acts on world axes. A null
  // orientation leaves just the swap.
  t = Then(AxisSwap(), t);
  if (InRange(root_)) position_walk(root_, t, i, f, pose, 0, out);
  return out;
}

bool ConstAnim::position_walk(int node, const Matrix4& parent, int target, int f,
                              const AnimPose* pose, int depth, Vec3* out) const {
  const Matrix4* m = node_matrix(node, f);
  if (!m || depth > kMaxDepth) return false;
  Matrix4 t = Then(*m, parent);
  // The pose matrix is applied before the node's own, so it turns the node about its own origin,
  // and through t it carries the children along.
  if (pose)
    if (const Matrix4* p = pose->get_matrix(node)) t = Then(*p, t);
  if (node == target) {
    out->Set(t.m[12], t.m[13], t.m[14]);
    return true;
  }
  for (uint32_t c : children_[size_t(node)])
    if (position_walk(int(c), t, target, f, pose, depth + 1, out)) return true;
  return false;
}

void ConstAnim::add_child(int i, int c) {
  // c is stored unchecked. The walks stop at a number out of range because node_matrix returns
  // null for it before children_ is indexed.
  if (InRange(i)) children_[size_t(i)].push_back(uint32_t(c));
}

void ConstAnim::transform_root(const Matrix4* m) {
  // Pool entries may be shared with other nodes, so the root's matrices cannot be transformed in
  // place. The pointers in copies lead into the old pool_ or into rooted, which is sized up front
  // so that it never moves; both must live until the new pool is filled.
  std::vector<std::vector<const Matrix4*>> copies(node_count_);
  std::vector<Matrix4> rooted(frame_count_);
  for (uint32_t i = 0; i < node_count_; ++i) {
    copies[i].resize(frame_count_);
    for (uint32_t f = 0; f < frame_count_; ++f) {
      const Matrix4* src = node_matrix(int(i), int(f));
      if (src && int(i) == root_) {
        rooted[f] = Then(*src, *m);
        src = &rooted[f];
      }
      copies[i][f] = src;
    }
  }
  std::vector<Matrix4> pool;
  for (uint32_t i = 0; i < node_count_; ++i)
    for (uint32_t f = 0; f < frame_count_; ++f)
      tracks_[i][f] = copies[i][f] ? FindOrAppend(&pool, *copies[i][f]) : -1;
  // The new pool holds only matrices that some track uses, so indices from matrix_index taken
  // earlier are no longer valid.
  pool_ = std::move(pool);
}

// Returns 0 or -1, and the first failed write skips all later ones. Types, meshes and emitter
// records are not saved: on loading they come from the nodes' .msh files.
int ConstAnim::save(const char* dir, const char* name) const {
  ChunkFileWriter file(dir, name);
  if (!file.IsOpen()) return -1;
  file.SetType(kFileType);
  file.SetVersion(kFileVersion);
  int rc = 0;
  for (uint32_t i = 0; i < node_count_ && rc == 0; ++i)
    rc = file.WriteChunk(i * 65536u, uint32_t(names_[i].size() + 1), names_[i].c_str());
  std::vector<uint8_t> bytes(pool_.size() * 48);
  for (size_t k = 0; k < pool_.size(); ++k)
    for (int row = 0; row < 4; ++row)
      for (int col = 0; col < 3; ++col)
        PutF32(&bytes[k * 48 + size_t(row * 3 + col) * 4], pool_[k].m[row * 4 + col]);
  if (rc == 0) rc = file.WriteChunk(kChunkPool, uint32_t(bytes.size()), bytes.data());
  for (uint32_t i = 0; i < node_count_ && rc == 0; ++i) {
    bytes.resize(size_t(frame_count_) * 4);
    // A missing matrix, -1, is written as 0xFFFFFFFF and turns back into -1 through the int32_t
    // cast in load.
    for (uint32_t f = 0; f < frame_count_; ++f) chunkfile::PutU32(&bytes[f * 4], uint32_t(tracks_[i][f]));
    rc = file.WriteChunk(i * 65536u + kChunkTrack, uint32_t(bytes.size()), bytes.data());
  }
  for (uint32_t i = 0; i < node_count_ && rc == 0; ++i) {
    bytes.resize(children_[i].size() * 4);
    for (size_t j = 0; j < children_[i].size(); ++j) chunkfile::PutU32(&bytes[j * 4], children_[i][j]);
    rc = file.WriteChunk(i * 65536u + kChunkChildren, uint32_t(bytes.size()), bytes.data());
  }
  uint8_t counts[12];
  chunkfile::PutU32(counts, node_count_);
  chunkfile::PutU32(counts + 4, frame_count_);
  chunkfile::PutU32(counts + 8, uint32_t(root_));
  if (rc == 0) rc = file.WriteChunk(kChunkCounts, sizeof counts, counts);
  if (rc != 0) return -1;
  return file.Finish() == 0 ? 0 : -1;
}

ConstAnim* ConstAnim::create(int frames) {
  auto* a = new ConstAnim;
  // At least one frame, because finish reads frame 0. The animation is in no cache list, so
  // release does not delete it and the caller owns it.
  a->frame_count_ = uint32_t(frames > 0 ? frames : 1);
  return a;
}

int ConstAnim::add_node(const char* name, int type, ConstMesh* mesh) {
  // All per-node arrays must grow together, as they share one index. The new node's number is the
  // count before the increment, so the first node is 0.
  names_.push_back(name ? name : "");
  children_.emplace_back();
  tracks_.emplace_back(frame_count_, -1);
  meshes_.push_back(type == ANIM_NODE_MESH ? mesh : nullptr);
  emitters_.emplace_back(type == ANIM_NODE_EMITTER ? std::make_unique<EmitterNodeRecord>() : nullptr);
  types_.push_back(type);
  return int(node_count_++);
}

void ConstAnim::set_node_matrix(int i, int f, const Matrix4* m) {
  if (!InRange(i) || f < 0 || uint32_t(f) >= frame_count_) return;
  // Replacing a matrix only redirects the track; the old one stays in the pool, where other frames
  // may use it.
  tracks_[size_t(i)][size_t(f)] = m ? FindOrAppend(&pool_, *m) : -1;
}
