/*
 * Resolves the entry points by expanding the header's two name lists into one lookup and null
 * check per name. The first required name that is not found ends the load.
 */
#include "platform/d3d7/GlFuncs.h"

namespace d3d7::gl {

// On failure, pointers before the missing name stay filled and later ones keep their old values.
// missing is written only then, with a string literal that needs no freeing.
bool Funcs::Load(GetProc getProc, const char** missing) {
#define KORV_GL_LOAD(name)                                           \
  name = reinterpret_cast<decltype(name)>(getProc(#name));           \
  if (!name) {                                                       \
    *missing = #name;                                                \
    return false;                                                    \
  }
#define KORV_GL_LOAD_EXT(name, type) KORV_GL_LOAD(name)
  KORV_GL_FUNCS(KORV_GL_LOAD)
  KORV_GL_EXT_FUNCS(KORV_GL_LOAD_EXT)
#undef KORV_GL_LOAD
#undef KORV_GL_LOAD_EXT
  glClipControl = reinterpret_cast<PFNGLCLIPCONTROLPROC>(getProc("glClipControl"));
  // A null result is stored without failing the load.
  glMapBufferRange = reinterpret_cast<PFNGLMAPBUFFERRANGEPROC>(getProc("glMapBufferRange"));
  glFenceSync = reinterpret_cast<PFNGLFENCESYNCPROC>(getProc("glFenceSync"));
  glClientWaitSync = reinterpret_cast<PFNGLCLIENTWAITSYNCPROC>(getProc("glClientWaitSync"));
  glDeleteSync = reinterpret_cast<PFNGLDELETESYNCPROC>(getProc("glDeleteSync"));
  return true;
}

}  // namespace d3d7::gl
