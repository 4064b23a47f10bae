#pragma once
// The 14 matrices of the render layer with their dirty mask, the shared matrix stack, the
// perspective and look-at builders, 2D mode, depth offset, the camera record and the frustum.
#include "services/Matrix4.h"
#include "services/Plane.h"
#include "services/Quat.h"
#include "services/Vec3.h"

// Matrix numbers: 0..3 scratch, 4 world, 5 view, 6 projection, 7..9 world 1..3, 10..13 texture.
enum {
  CR_MATRIX_WORLD = 4,
  CR_MATRIX_VIEW = 5,
  CR_MATRIX_PROJECTION = 6,
  CR_MATRIX_COUNT = 14,
  CR_MATRIX_STACK = 64
};

// The camera position in world units, rebuilt by crUpdateCamera.
extern Vec3 crCameraPos;
// The six planes near, far, left, right, top, bottom of the current camera (crBuildFrustum).
extern Plane Frustum[6];

int crMatrixMode(int number);
Matrix4* crGetMatrix();
void crLoadMatrix(const Matrix4* m);
void crLoadIdentity();
void crMultMatrix(const Matrix4* m);
void crMatrixMultiply(const Matrix4* a, const Matrix4* b, Matrix4* out);
void crMultMatrixIndex(int n);
void crTranslate(const Vec3* t);
void crScale(const Vec3* s);
void crRotate(const Quat* q);
void crApplyAxisSwap();
void crPushMatrix();
void crPopMatrix();
int crGetMatrixStackDepth();
void crFlushMatrices();
// Marks every device matrix to be sent again (after a new device).
void crDirtyAllMatrices();

void crMatrixTransformPoint(const Matrix4* m, const Vec3* p, Vec3* out);
void crMatrixTransformVector(const Matrix4* m, const Vec3* v, Vec3* out);
void crProjectPoint(const Vec3* p, Vec3* out, float* w);
void crTransformPoint(const Vec3* p, Vec3* out);
void crTransformVector(const Vec3* v, Vec3* out);
void crGetMatrixRow(Vec3* out, int n);
void crGetMatrixColumn(Vec3* out, int n);
void crMatrixGetRow(Vec3* out, const Matrix4* m, int n);
void crMatrixGetColumn(Vec3* out, const Matrix4* m, int n);
void crInvertRotation();
void crInvertAffine();

void crPerspective(float fov, float aspect, float zNear, float zFar);
int crLookAt(const Vec3* eye, const Vec3* target, const Vec3* up);
void crMultScreenMapping();
void crBegin2D();
void crEnd2D();
void crSetDepthOffset(float offset, Matrix4* save);

void crUpdateCamera();
void crGetCameraAxes(Vec3* up, Vec3* right, Vec3* forward);
void crGetViewPlane(Vec3* corner, Vec3* xSpan, Vec3* ySpan);
void crBuildFrustum(Plane* out);
int crPointBehindPlane(const Vec3* p, float margin, const Plane* plane);
