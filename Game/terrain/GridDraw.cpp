/*
 * Sets the world matrix and the stage 0 texture states for terrain passes, and adds a batch size
 * query, a cursor text and a sine lookup. These helpers keep no state of their own.
 */
#include "terrain/GridDraw.h"

#include "gui/GuiServices.h"
#include "render/CrDevice.h"
#include "render/CrFont.h"
#include "render/CrFrame.h"
#include "render/CrTransform.h"
#include "services/NumberUtils.h"

namespace griddraw {

void WorldIdentity() {
  int previous = crMatrixMode(CR_MATRIX_WORLD);
  crLoadIdentity();
  crMatrixMode(previous);
}

void Filters(uint32_t minFilter, uint32_t magFilter, uint32_t mipFilter) {
  crSetTextureStageState(0, d3d7::tss::MinFilter, minFilter);
  crSetTextureStageState(0, d3d7::tss::MagFilter, magFilter);
  crSetTextureStageState(0, d3d7::tss::MipFilter, mipFilter);
}

void Address(uint32_t mode) { crSetTexAddress(mode, mode, 0); }

int BatchRoom() {
  int room = crGetVertexBufferCapacity(crGetVertexBuffer());
  // A negative capacity is reported as 0.
  return room > 0 ? room : 0;
}

void CursorLabel(const char* text) {
  GuiManager& gui = theGuiManager();
  crBegin2D();
  crFontSelect(3);
  crFontSetColor(0xFFFFFFFFu);
  crFontSetScale(1, 1, 0);
  crSetRenderMode(3);
  int mx = 0, my = 0;
  gui.GetMousePos(&mx, &my);
  crFontPrint(mx, my + gui.GetCursorSize(), text ? text : "", -1);
  crEnd2D();
}

float TableSin(float angle) {
  // At -pi/2, k is -256 and the mask makes it 768, so negative angles wrap too.
  int k = TruncWrap(angle * 1024.0f / 6.2831853f);
  return crSinTable[k & 1023];
}

}  // namespace griddraw
