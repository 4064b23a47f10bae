// The particle pass: every visible particle as a textured quad of its kind, newest first.
#include <cmath>

#include "platform/d3d7/D3d7Types.h"
#include "render/Cr2D.h"
#include "render/CrTransform.h"
#include "render/Particle.h"

using namespace d3d7;

namespace {

// STUB: the ground decals replace this with Grid::draw_ground_quad of theGrid (a quad laid on the
// terrain under the point); until then a flat quad at the particle's height.
void DrawGroundQuad(const Particle* p, float x, float z, float width, float height, uint32_t colour, int onWater,
                    float angle, float minHeight) {
  (void)onWater;
  (void)angle;
  // The small lift keeps the quad from sharing a plane with a flat surface at the particle's
  // height.
  const Vec3 at = {x, minHeight + 0.2f, z};
  const Vec3 up = {0.0f, 1.0f, 0.0f};
  crDrawQuadAcross(&at, width, height, p->texture, colour, &up, p->src_blend, p->dst_blend);
}

}  // namespace

// Depth is tested but not written, so particles hide behind solid things drawn earlier yet do not
// cut into one another. Culling is off because a quad may show either side.
void DrawParticles() {
  crSetRenderState(rs::ZWriteEnable, 0);
  crSetRenderState(rs::ZEnable, zbuf::True);
  crSetRenderState(rs::CullMode, cull::None);
  crSetRenderMode(1);
  for (const Particle* p = GetParticleList(); p; p = p->next) {
    // One size above zero is enough to be drawn; a particle is skipped here when both are zero or
    // below.
    if (p->width <= 0.0f && p->height <= 0.0f) continue;
    if (!p->visible || p->kind > 4 || p->kind < 0) continue;
    const Vec3* pos = &p->position;
    switch (p->kind) {
      case 0:
        // An oriented particle passes its direction and ignores angle; the facing quad does the
        // opposite.
        if (p->IsOriented())
          crDrawQuadAlongScreen(pos, p->width, p->height, p->texture, p->argb, &p->direction, p->src_blend,
                                p->dst_blend);
        else
          crDrawQuadFacing(pos, p->width, p->height, p->texture, p->argb, p->angle, p->src_blend, p->dst_blend);
        break;
      case 1:
        // Source blend 0 is taken as no blending, and One with Zero comes to the same: source
        // times 1 plus target times 0 is the plain source.
        if (p->src_blend == 0 || (p->src_blend == blend::One && p->dst_blend == blend::Zero)) {
          crSetRenderState(rs::AlphaBlendEnable, 0);
          crSetRenderState(rs::SrcBlend, blend::One);
          crSetRenderState(rs::DestBlend, blend::Zero);
        } else {
          crSetRenderState(rs::AlphaBlendEnable, 1);
          crSetRenderState(rs::SrcBlend, p->src_blend);
          crSetRenderState(rs::DestBlend, p->dst_blend);
        }
        crSetTextureStageState(0, tss::MinFilter, texfilter::Linear);
        crSetTextureStageState(0, tss::MagFilter, texfilter::Linear);
        crSetTextureStageState(0, tss::MipFilter, mipfilter::None);
        crTBind(p->texture, 0);
        // The particle's own height goes in as minHeight, which sets where the quad lies.
        DrawGroundQuad(p, p->position.x, p->position.z, p->width, p->height, p->argb, 1, p->angle, p->position.y);
        break;
      case 2:
        crDrawQuadAlong(pos, p->width, p->height, p->texture, p->argb, &p->direction, p->src_blend, p->dst_blend);
        break;
      case 3:
        crDrawQuadUpright(pos, p->width, p->height, p->texture, p->argb, p->src_blend, p->dst_blend);
        break;
      case 4:
        crDrawQuadAcross(pos, p->width, p->height, p->texture, p->argb, &p->direction, p->src_blend, p->dst_blend);
        break;
    }
  }
}
