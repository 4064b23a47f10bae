// The demo soldier and its animations. Model space: x along the facing, y to the left, z up; the
// feet stand at z = 0.
#include "InfantryGen.h"

#include <cmath>
#include <functional>

#include "ModelParts.h"

namespace mkdemo {

namespace {

// The joint angles of one frame (radians; rotations about the model's y axis swing a part
// forward or back, negative raising an arm or the rifle to the front).
struct Pose {
  float hip_lift = 0;    // added to the standing hip height
  float hip_height = -1;  // absolute hip height when >= 0 (the fall)
  float body_pitch = 0;  // the whole figure about its hips; negative falls back
  float torso_pitch = 0;
  float head_turn = 0;  // about z
  float arm_l = 0, arm_r = 0, leg_l = 0, leg_r = 0;
  float rifle_pitch = 0;  // negative raises the muzzle
  float recoil = 0;       // the rifle pushed back along its length
};

enum Part { HIPS, TORSO, HEAD, ARM_L, ARM_R, LEG_L, LEG_R, RIFLE, SHOT, TARGET, PARTS };
const char* const kNames[PARTS] = {"hips", "torso", "head", "arm_l", "arm_r", "leg_l", "leg_r", "rifle", "_shot",
                                   "Target"};
const int kParents[PARTS] = {-1, HIPS, TORSO, TORSO, TORSO, HIPS, HIPS, TORSO, RIFLE, HIPS};

Matrix4 Joint(float x, float y, float z, float pitch, float turn = 0) {
  Matrix4 r, t, out;
  r.RotationY(pitch);
  if (turn != 0) {
    Matrix4 zr;
    zr.RotationZ(turn);
    Matrix4::Multiply(&r, &zr, &r);
  }
  t.Translation(x, y, z);
  Matrix4::Multiply(&out, &t, &r);  // rotate about the joint, then move it into place
  return out;
}

class Figure {
 public:
  Figure(float width, float height) : W(width), H(height) {}

  void SaveMeshes(ModelWriter& w, const MeshMaterial& body, const MeshMaterial& dark) const {
    auto save = [&](const char* name, const MeshMaterial& mat, Vec3 lo, Vec3 hi) {
      DynamicMesh m;
      m.set_material(mat);
      Box(m, lo, hi);
      SaveMesh(w, m, name);
    };
    save("hips", dark, {-1.0f, -W / 2, -0.06f * H}, {1.0f, W / 2, 0.04f * H});
    save("torso", body, {-1.1f, -W / 2, 0}, {1.1f, W / 2, 0.33f * H});
    save("head", body, {-0.9f, -0.9f, 0}, {0.9f, 0.9f, 0.16f * H});
    save("arm_l", body, {-0.5f, -0.5f, -0.3f * H}, {0.5f, 0.5f, 0});
    save("arm_r", body, {-0.5f, -0.5f, -0.3f * H}, {0.5f, 0.5f, 0});
    save("leg_l", dark, {-0.6f, -W * 0.22f, -kLeg * H}, {0.6f, W * 0.22f, 0});
    save("leg_r", dark, {-0.6f, -W * 0.22f, -kLeg * H}, {0.6f, W * 0.22f, 0});
    save("rifle", dark, {-1.0f, -0.35f, -0.35f}, {0.5f * H, 0.35f, 0.35f});
    SaveEmpty(w, "_shot");
    SaveEmpty(w, "Target");
  }

  // An animation of frames frames posed by pose(f).
  bool Save(ModelWriter& w, const std::string& name, int frames, const std::function<Pose(int)>& pose) const {
    ConstAnim* a = ConstAnim::create(frames);
    int nodes[PARTS];
    for (int p = 0; p < PARTS; ++p) {
      nodes[p] = a->add_node(kNames[p], p == SHOT || p == TARGET ? ANIM_NODE_EMPTY : ANIM_NODE_MESH, nullptr);
      if (kParents[p] >= 0) a->add_child(nodes[kParents[p]], nodes[p]);
    }
    a->set_root(nodes[HIPS]);
    for (int f = 0; f < frames; ++f) {
      const Pose q = pose(f);
      const float hip = q.hip_height >= 0 ? q.hip_height : kLeg * H + q.hip_lift;
      const Matrix4 m[PARTS] = {
          Joint(0, 0, hip, q.body_pitch),
          Joint(0, 0, 0.04f * H, q.torso_pitch),
          Joint(0, 0, 0.34f * H, 0, q.head_turn),
          Joint(0, W / 2 + 0.5f, 0.31f * H, q.arm_l),
          Joint(0, -W / 2 - 0.5f, 0.31f * H, q.arm_r),
          Joint(0, W * 0.24f, -0.02f * H, q.leg_l),
          Joint(0, -W * 0.24f, -0.02f * H, q.leg_r),
          Joint(0.8f - q.recoil, -W / 2 - 0.2f, 0.22f * H, q.rifle_pitch),
          Joint(0.5f * H, 0, 0, 0),
          Joint(0, 0, 0.1f * H, 0),
      };
      for (int p = 0; p < PARTS; ++p) a->set_node_matrix(nodes[p], f, &m[p]);
    }
    SaveAnim(w, a, (name + ".ani").c_str());
    return !w.failed;
  }

  static constexpr float kLeg = 0.45f;
  float W, H;
};

float Wave(int f, int period) { return std::sin(2.0f * kPi * float(f) / float(period)); }

// Holding the rifle at the given pitch, the arms along it.
Pose Aim(float pitch) {
  Pose q;
  q.torso_pitch = pitch * 0.25f;
  q.rifle_pitch = -pitch * 0.75f;
  q.arm_l = q.arm_r = -1.2f - pitch * 0.75f;
  return q;
}

}  // namespace

bool WriteInfantryModels(ModelWriter& w, const std::string& base, float width, float height,
                         const MeshMaterial& body, const MeshMaterial& dark) {
  const Figure fig(width, height);
  fig.SaveMeshes(w, body, dark);
  auto idle = [](int f) {
    Pose q;
    q.torso_pitch = 0.03f * Wave(f, kInfantryIdleFrames);
    q.arm_l = q.arm_r = 0.05f * Wave(f, kInfantryIdleFrames);
    q.rifle_pitch = 0.9f;  // carried low
    return q;
  };
  // Looking about; stretching the arms.
  auto look = [&](int f) {
    Pose q = idle(0);
    q.head_turn = 0.7f * Wave(f, kInfantrySpecialIdleFrames);
    return q;
  };
  auto stretch = [&](int f) {
    Pose q = idle(0);
    q.arm_l = q.arm_r = -2.6f * std::sin(kPi * float(f) / float(kInfantrySpecialIdleFrames - 1));
    return q;
  };
  auto fire = [](float pitch) {
    return [pitch](int f) {
      Pose q = Aim(pitch);
      q.recoil = f >= 2 && f <= 4 ? 0.6f : 0.0f;
      return q;
    };
  };
  // One stride per half cycle: the legs are furthest apart at frames 4 and 12.
  auto run = [](int f) {
    Pose q;
    const float s = Wave(f, kInfantryRunFrames);
    q.leg_l = -0.6f * s;
    q.leg_r = 0.6f * s;
    q.arm_l = 0.5f * s;
    q.arm_r = -0.5f * s;
    q.torso_pitch = 0.2f;
    q.rifle_pitch = 0.6f;
    q.hip_lift = -0.5f * std::fabs(s);
    return q;
  };
  // Falling back until the figure lies on the ground.
  auto die = [&](int f) {
    const float t = float(f) / float(kInfantryDieFrames - 1), e = t * t;
    Pose q = idle(0);
    q.body_pitch = -0.5f * kPi * e;
    q.hip_height = Figure::kLeg * height * (1.0f - e) + 1.2f * e;
    q.arm_l = q.arm_r = -0.8f * t;
    return q;
  };
  return fig.Save(w, base, 1, idle) && fig.Save(w, base + "_nude1", kInfantryIdleFrames, idle) &&
         fig.Save(w, base + "_nude2", kInfantrySpecialIdleFrames, look) &&
         fig.Save(w, base + "_nude3", kInfantrySpecialIdleFrames, stretch) &&
         fig.Save(w, base + "_fire1", kInfantryFireFrames, fire(0.0f)) &&
         fig.Save(w, base + "_fire2", kInfantryFireFrames, fire(1.0f)) &&
         fig.Save(w, base + "_fire3", kInfantryFireFrames, fire(1.4f)) &&
         fig.Save(w, base + "_run", kInfantryRunFrames, run) && fig.Save(w, base + "_die", kInfantryDieFrames, die);
}

}  // namespace mkdemo
