// The matrix set of the render layer. Matrices reach the device only in crFlushMatrices, right
// before a draw, so any number of changes between draws costs one SetTransform each.
#include <cmath>
#include <cstring>

#include "render/CrRenderer.h"
#include "render/CrTransform.h"
#include "services/CLogManager.h"

// Keeps the current matrices of the render layer and derives the camera and frustum from them.
// Callers select a matrix by number, and the load, multiply and stack functions then work on that
// one and mark it as changed; crFlushMatrices sends the marked ones to the device. All matrices
// share one stack. Points are row vectors, so the matrix multiplied in last acts first.
// crUpdateCamera must run after the view and projection are set, because the camera getters and
// crBuildFrustum use its stored results.
Vec3 crCameraPos;
Plane Frustum[6];

namespace {

// A snapshot taken by crUpdateCamera; later matrix changes do not reach it. The half sizes, corner
// and spans describe the rectangle of the near plane.
struct Camera {
  Vec3 up, right, forward;
  float zNear, zFar;
  float halfWidth, halfHeight;
  Vec3 corner, xSpan, ySpan;
};

// Bit n of dirty belongs to matrix n. Matrices start as identity with no bit set, so nothing is
// sent before the first change.
struct Transforms {
  Matrix4 m[CR_MATRIX_COUNT];
  uint32_t dirty = 0;
  int current = CR_MATRIX_WORLD;
  Matrix4 stack[CR_MATRIX_STACK];
  int depth = 0;
  Camera camera = {};
  constexpr Transforms() : m{}, stack{} {
    for (Matrix4& x : m) x.m[0] = x.m[5] = x.m[10] = x.m[15] = 1.0f;
  }
};

// Constant-initialised (no start-up order to keep), and reached without a guard: the object
// passes ask for it tens of thousands of times a frame.
constinit Transforms gTransforms;

inline Transforms& T() { return gTransforms; }

// Direct3D transform state of each device matrix 4..13.
constexpr uint32_t kTransformState[CR_MATRIX_COUNT] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 16, 17, 18, 19};

bool ValidNumber(int n) { return n >= 0 && n < CR_MATRIX_COUNT; }

void MarkDirty(int n) { T().dirty |= 1u << n; }

// Swaps y and z: model files are z-up.
const Matrix4& AxisSwap() {
  static const Matrix4 swap = {{1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
  return swap;
}

}  // namespace

// Accepts any number. With an invalid one the load, multiply and invert functions do nothing, and
// crGetMatrix falls back to matrix 0. Callers hand the returned number back to restore the
// selection.
int crMatrixMode(int number) {
  int previous = T().current;
  T().current = number;
  return previous;
}

// Writing through this pointer does not mark the matrix, so such a change reaches the device only
// if something else sets its bit.
Matrix4* crGetMatrix() {
  Transforms& t = T();
  return ValidNumber(t.current) ? &t.m[t.current] : &t.m[0];
}

void crLoadMatrix(const Matrix4* m) {
  Transforms& t = T();
  if (!ValidNumber(t.current)) return;
  t.m[t.current] = *m;
  MarkDirty(t.current);
}

void crLoadIdentity() {
  Matrix4 id;
  id.SetIdentity();
  crLoadMatrix(&id);
}

void crMultMatrix(const Matrix4* m) {
  Transforms& t = T();
  if (!ValidNumber(t.current)) return;
  // M acts first on a point: current = M x current.
  Matrix4::Multiply(&t.m[t.current], &t.m[t.current], m);
  MarkDirty(t.current);
}

// The point meets a first, then b: out = a x b, with the arguments swapped for Multiply.
void crMatrixMultiply(const Matrix4* a, const Matrix4* b, Matrix4* out) {
  Matrix4::Multiply(out, b, a);
}

void crMultMatrixIndex(int n) {
  if (!ValidNumber(n)) return;
  // n may be the current matrix, so the factor is copied before the product overwrites it.
  Matrix4 copy = T().m[n];
  crMultMatrix(&copy);
}

void crTranslate(const Vec3* v) {
  Matrix4 m;
  m.Translation(v->x, v->y, v->z);
  crMultMatrix(&m);
}

void crScale(const Vec3* s) {
  Matrix4 m;
  m.Scaling(s->x, s->y, s->z);
  crMultMatrix(&m);
}

void crRotate(const Quat* q) {
  Matrix4 m;
  q->ToMatrix(&m);
  crMultMatrix(&m);
}

// Turns (x, y, z) into (x, z, y). Swapping two axes mirrors the model, which also reverses the
// winding of its triangles.
void crApplyAxisSwap() { crMultMatrix(&AxisSwap()); }

void crPushMatrix() {
  Transforms& t = T();
  // A push fills the top entry and the one above it, so 63 pushes fill the stack.
  if (t.depth >= CR_MATRIX_STACK - 1) {
    LogGeneral("crPushMatrix: matrix stack full (%d entries), push ignored\n", t.depth);
    return;
  }
  const Matrix4& cur = *crGetMatrix();
  t.stack[t.depth] = cur;
  t.stack[t.depth + 1] = cur;
  ++t.depth;
}

// Restores into whichever matrix is current now, not the one that was pushed, so the selection
// must match the push.
void crPopMatrix() {
  Transforms& t = T();
  if (t.depth <= 0) {
    LogGeneral("crPopMatrix: matrix stack empty, pop ignored\n");
    return;
  }
  --t.depth;
  if (!ValidNumber(t.current)) return;
  t.m[t.current] = t.stack[t.depth];
  MarkDirty(t.current);
}

int crGetMatrixStackDepth() { return T().depth; }

void crFlushMatrices() {
  Transforms& t = T();
  if (t.dirty == 0) return;
  d3d7::Device* device = crR().device;
  // Matrices below CR_MATRIX_WORLD are not sent, and their bits stay set.
  for (int n = CR_MATRIX_WORLD; n < CR_MATRIX_COUNT; ++n) {
    if (!(t.dirty & (1u << n))) continue;
    if (device) {
      d3d7::Matrix dm;
      std::memcpy(dm.m, t.m[n].m, sizeof(dm.m));
      device->SetTransform(kTransformState[n], dm);
    }
    // Cleared even without a device, so a device that appears later needs crDirtyAllMatrices
    // first.
    t.dirty &= ~(1u << n);
  }
}

void crDirtyAllMatrices() { T().dirty = (1u << CR_MATRIX_COUNT) - 1; }

void crMatrixTransformPoint(const Matrix4* m, const Vec3* p, Vec3* out) {
  Matrix4::TransformPoint(m, p, out);
}

// Ignores the translation row, as suits directions. The input is copied first, so out may be the
// same vector as v.
void crMatrixTransformVector(const Matrix4* m, const Vec3* v, Vec3* out) {
  const float* q = m->m;
  float x = v->x, y = v->y, z = v->z;
  out->Set(x * q[0] + y * q[4] + z * q[8], x * q[1] + y * q[5] + z * q[9],
           x * q[2] + y * q[6] + z * q[10]);
}

// Gives x, y and z before the division by w; the caller divides and has to deal with w at or below
// zero.
void crProjectPoint(const Vec3* p, Vec3* out, float* w) {
  const float* q = crGetMatrix()->m;
  float x = p->x, y = p->y, z = p->z;
  float ow = x * q[3] + y * q[7] + z * q[11] + q[15];
  out->Set(x * q[0] + y * q[4] + z * q[8] + q[12], x * q[1] + y * q[5] + z * q[9] + q[13],
           x * q[2] + y * q[6] + z * q[10] + q[14]);
  *w = ow;
}

void crTransformPoint(const Vec3* p, Vec3* out) { crMatrixTransformPoint(crGetMatrix(), p, out); }

void crTransformVector(const Vec3* v, Vec3* out) {
  crMatrixTransformVector(crGetMatrix(), v, out);
}

void crMatrixGetRow(Vec3* out, const Matrix4* m, int n) {
  if (n < 0 || n > 3) return;
  out->Set(m->m[n * 4], m->m[n * 4 + 1], m->m[n * 4 + 2]);
}

void crMatrixGetColumn(Vec3* out, const Matrix4* m, int n) {
  if (n < 0 || n > 3) return;
  out->Set(m->m[n], m->m[4 + n], m->m[8 + n]);
}

void crGetMatrixRow(Vec3* out, int n) { crMatrixGetRow(out, crGetMatrix(), n); }

void crGetMatrixColumn(Vec3* out, int n) { crMatrixGetColumn(out, crGetMatrix(), n); }

void crInvertRotation() {
  Transforms& t = T();
  if (!ValidNumber(t.current)) return;
  Matrix4 inv;
  // A nonzero result leaves the current matrix as it was and unmarked.
  if (Matrix4::Inverse3x3(&t.m[t.current], &inv) != 0) return;
  t.m[t.current] = inv;
  MarkDirty(t.current);
}

void crInvertAffine() {
  Transforms& t = T();
  if (!ValidNumber(t.current)) return;
  Matrix4 inv;
  if (Matrix4::InverseAffine(&t.m[t.current], &inv) != 0) return;
  t.m[t.current] = inv;
  MarkDirty(t.current);
}

// aspect is height over width, and a negative one is taken from the screen. fov is the horizontal
// angle in radians: 90 degrees at 640 x 480 gives c = 1, m[0] = 1 and m[5] = 1.333. Depth runs
// from 0 at zNear to 1 at zFar. The result is multiplied into the current matrix, so load identity
// first for a plain projection.
void crPerspective(float fov, float aspect, float zNear, float zFar) {
  const CrRenderer& r = crR();
  if (aspect < 0.0f && r.screenWidth > 0) aspect = float(r.screenHeight) / float(r.screenWidth);
  float c = std::cos(fov * 0.5f) / std::sin(fov * 0.5f);
  float q = zFar / (zFar - zNear);
  Matrix4 m;
  m.Clear();
  m.m[0] = c;
  m.m[5] = c / aspect;
  m.m[10] = q;
  m.m[11] = 1.0f;
  m.m[14] = -zNear * q;
  crMultMatrix(&m);
}

// Returns -1 with the matrix unchanged when eye and target nearly coincide.
int crLookAt(const Vec3* eye, const Vec3* target, const Vec3* up) {
  Vec3 f;
  f.Subtract(target, eye);
  if (f.Length() < 1e-6f) return -1;
  f.Normalize();
  Vec3 u, tmp;
  // Removes the part of up that lies along the view direction. If nothing is left, the y axis and
  // then the z axis stand in, as when looking straight up with up = y.
  u.Subtract(up, tmp.Scale(&f, up->Dot(&f)));
  if (u.Length() < 1e-6f) {
    Vec3 y = {0.0f, 1.0f, 0.0f};
    u.Subtract(&y, tmp.Scale(&f, f.y));
    if (u.Length() < 1e-6f) {
      Vec3 z = {0.0f, 0.0f, 1.0f};
      u.Subtract(&z, tmp.Scale(&f, f.z));
      if (u.Length() < 1e-6f) return -1;
    }
  }
  u.Normalize();
  Vec3 r;
  r.Cross(&u, &f);
  Matrix4 m = {{r.x, u.x, f.x, 0.0f, r.y, u.y, f.y, 0.0f, r.z, u.z, f.z, 0.0f, -r.Dot(eye),
                -u.Dot(eye), -f.Dot(eye), 1.0f}};
  crMultMatrix(&m);
  return 0;
}

// Maps -1..1 to pixels with y pointing down. In a 640 x 480 viewport at the origin, (-1, 1) lands
// on (0, 0) and (0, 0) on (320, 240).
void crMultScreenMapping() {
  const CrRenderer& r = crR();
  int x = r.viewport[0], y = r.viewport[1], halfW = r.viewport[2] / 2, halfH = r.viewport[3] / 2;
  Matrix4 m;
  m.Clear();
  m.m[0] = float(halfW);
  m.m[5] = -float(halfH);
  m.m[10] = 1.0f;
  m.m[15] = 1.0f;
  m.m[12] = float(x + halfW);
  m.m[13] = float(y + halfH);
  crMultMatrix(&m);
}

// Lets vertices be given in pixels. Needs a matching crEnd2D, since three stack entries stay in
// use until then.
void crBegin2D() {
  int previous = crMatrixMode(CR_MATRIX_PROJECTION);
  crPushMatrix();
  crLoadIdentity();
  crMatrixMode(CR_MATRIX_VIEW);
  crPushMatrix();
  crLoadIdentity();
  crMatrixMode(CR_MATRIX_WORLD);
  crPushMatrix();
  crLoadIdentity();
  // Pixels to normalised coordinates: the inverse of the viewport mapping.
  crMultScreenMapping();
  crInvertAffine();
  crMatrixMode(previous);
}

// Pops in the reverse order of the pushes, as the shared stack demands.
void crEnd2D() {
  int previous = crMatrixMode(CR_MATRIX_WORLD);
  crPopMatrix();
  crMatrixMode(CR_MATRIX_VIEW);
  crPopMatrix();
  crMatrixMode(CR_MATRIX_PROJECTION);
  crPopMatrix();
  crMatrixMode(previous);
}

void crSetDepthOffset(float offset, Matrix4* save) {
  int previous = crMatrixMode(CR_MATRIX_PROJECTION);
  Matrix4* p = crGetMatrix();
  if (save) *save = *p;
  float m22 = p->m[10], m32 = p->m[14];
  // Solves the projection for its near and far distances. With m[10] = 1.01 and m[14] = -1.01 they
  // are 1 and 101; an offset of 1 makes them 2 and 102, so a point at z = 50 drops from depth
  // 0.9898 to 0.9792, nearer to the viewer.
  float n = -m32 / m22;
  float f = -(m22 * n) / (1.0f - m22);
  n += offset;
  f += offset;
  p->m[10] = f / (f - n);
  p->m[14] = -n * p->m[10];
  MarkDirty(CR_MATRIX_PROJECTION);
  crMatrixMode(previous);
}

void crUpdateCamera() {
  Transforms& t = T();
  Camera& c = t.camera;
  const Matrix4& v = t.m[CR_MATRIX_VIEW];
  const Matrix4& p = t.m[CR_MATRIX_PROJECTION];
  crMatrixGetColumn(&c.up, &v, 1);
  crMatrixGetColumn(&c.right, &v, 0);
  crMatrixGetColumn(&c.forward, &v, 2);
  Vec3 row3, row;
  crMatrixGetRow(&row3, &v, 3);
  float pos[3];
  // Undoes the view translation using the transposed rotation, which is valid only while the view
  // has no scale. With no rotation and row 3 = (0, 0, 5), the camera stands at (0, 0, -5).
  for (int k = 0; k < 3; ++k) {
    crMatrixGetRow(&row, &v, k);
    pos[k] = -row3.Dot(&row);
  }
  crCameraPos.Set(pos[0], pos[1], pos[2]);
  // Holds only for a projection laid out as crPerspective builds it; after crSetDepthOffset the
  // shifted range would be read.
  c.zNear = -p.m[14] / p.m[10];
  c.zFar = -(c.zNear * p.m[10]) / (1.0f - p.m[10]);
  c.halfWidth = c.zNear / p.m[0];
  c.halfHeight = c.zNear / p.m[5];
  Vec3 a, b, d;
  c.corner.Add(&crCameraPos, a.Scale(&c.forward, c.zNear));
  c.corner.Subtract(&c.corner, b.Scale(&c.right, c.halfWidth));
  c.corner.Subtract(&c.corner, d.Scale(&c.up, c.halfHeight));
  c.xSpan.Scale(&c.right, 2.0f * c.halfWidth);
  c.ySpan.Scale(&c.up, 2.0f * c.halfHeight);
}

void crGetCameraAxes(Vec3* up, Vec3* right, Vec3* forward) {
  const Camera& c = T().camera;
  *up = c.up;
  *right = c.right;
  *forward = c.forward;
}

// corner + s * xSpan + t * ySpan with s and t in 0..1 covers the near rectangle; 0.5 and 0.5 give
// its centre.
void crGetViewPlane(Vec3* corner, Vec3* xSpan, Vec3* ySpan) {
  const Camera& c = T().camera;
  *corner = c.corner;
  *xSpan = c.xSpan;
  *ySpan = c.ySpan;
}

namespace {
void PlaneFrom(Plane* out, const Vec3* point, Vec3 normal) {
  normal.Normalize();
  out->FromPointNormal(point, &normal);
}
}  // namespace

// Writes six planes in the order near, far, left, right, top, bottom, with normals pointing into
// the view volume.
void crBuildFrustum(Plane* out) {
  const Camera& c = T().camera;
  Vec3 centre, tmp, tmp2, point, normal;
  centre.Add(&crCameraPos, tmp.Scale(&c.forward, c.zNear));
  PlaneFrom(&out[0], &centre, c.forward);
  point.Add(&crCameraPos, tmp.Scale(&c.forward, c.zFar));
  PlaneFrom(&out[1], &point, *normal.Negate(&c.forward));
  // Left and right.
  point.Subtract(&centre, tmp.Scale(&c.right, c.halfWidth));
  // Perpendicular to the volume's left edge: with zNear and halfWidth both 1, the normal is
  // forward + right. Both products are alive in one call, hence the two temporaries.
  normal.Add(tmp.Scale(&c.forward, c.halfWidth), tmp2.Scale(&c.right, c.zNear));
  PlaneFrom(&out[2], &point, normal);
  point.Add(&centre, tmp.Scale(&c.right, c.halfWidth));
  normal.Subtract(tmp.Scale(&c.forward, c.halfWidth), tmp2.Scale(&c.right, c.zNear));
  PlaneFrom(&out[3], &point, normal);
  // Top and bottom.
  point.Add(&centre, tmp.Scale(&c.up, c.halfHeight));
  normal.Subtract(tmp.Scale(&c.forward, c.halfHeight), tmp2.Scale(&c.up, c.zNear));
  PlaneFrom(&out[4], &point, normal);
  point.Subtract(&centre, tmp.Scale(&c.up, c.halfHeight));
  normal.Add(tmp.Scale(&c.forward, c.halfHeight), tmp2.Scale(&c.up, c.zNear));
  PlaneFrom(&out[5], &point, normal);
}

// A distance equal to margin counts as behind. A negative margin moves the limit backwards, so -2
// tests whether a sphere of radius 2 is wholly behind.
int crPointBehindPlane(const Vec3* p, float margin, const Plane* plane) {
  return plane->NormalizedDistance(p) <= margin ? 1 : 0;
}
