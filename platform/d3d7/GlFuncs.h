/*
 * Keeps the required GL functions in two macro lists, so that the table's member declarations and
 * the loading code are generated from the same names and cannot drift apart. Each list takes a
 * macro X and applies it to every entry; the struct expands them into null pointers, and Load
 * expands them again into lookups. Load must succeed before the members are called, and the
 * optional ones still need a null check after that.
 */
#pragma once
// The OpenGL entry points the layer uses, loaded through the context's proc-address function so
// that the same code runs on SDL's GL library and on EGL.
#include <GL/gl.h>
#include <GL/glext.h>

namespace d3d7::gl {

// Entries here carry only a name, because the pointer type is taken from the function's prototype.
// A name added here must therefore be declared by the included GL headers, and it becomes required
// for Load to succeed.
#define KORV_GL_FUNCS(X)                                                                   \
  X(glEnable) X(glDisable) X(glGetString) X(glGetIntegerv) X(glGetError) X(glViewport)      \
  X(glScissor) X(glClearColor) X(glClearDepth) X(glClearStencil) X(glClear) X(glColorMask)  \
  X(glDepthMask) X(glDepthFunc) X(glDepthRange) X(glStencilMask) X(glStencilFunc)           \
  X(glStencilOp) X(glBlendFunc) X(glAlphaFunc) X(glCullFace) X(glFrontFace)                 \
  X(glPolygonMode) X(glPolygonOffset) X(glShadeModel) X(glFogi) X(glFogf) X(glFogfv)        \
  X(glMatrixMode) X(glLoadMatrixf) X(glLoadIdentity) X(glClipPlane) X(glGenTextures)        \
  X(glDeleteTextures) X(glBindTexture) X(glTexImage2D) X(glTexSubImage2D)                   \
  X(glTexParameteri) X(glTexEnvi) X(glTexEnvf) X(glTexEnvfv) X(glPixelStorei)               \
  X(glReadPixels) X(glEnableClientState) X(glDisableClientState) X(glVertexPointer)         \
  X(glColorPointer) X(glTexCoordPointer) X(glDrawArrays) X(glDrawElements) X(glFinish)      \
  X(glFlush) X(glHint) X(glClientActiveTexture)

// These entries name their pointer type explicitly, so they need only the typedef and not a
// prototype. They are just as required as the first list.
#define KORV_GL_EXT_FUNCS(X)                                                                \
  X(glActiveTexture, PFNGLACTIVETEXTUREPROC)                                                \
  X(glFogCoordPointer, PFNGLFOGCOORDPOINTERPROC)                                            \
  X(glSecondaryColorPointer, PFNGLSECONDARYCOLORPOINTERPROC)                                \
  X(glGenFramebuffers, PFNGLGENFRAMEBUFFERSPROC)                                            \
  X(glDeleteFramebuffers, PFNGLDELETEFRAMEBUFFERSPROC)                                      \
  X(glBindFramebuffer, PFNGLBINDFRAMEBUFFERPROC)                                            \
  X(glFramebufferTexture2D, PFNGLFRAMEBUFFERTEXTURE2DPROC)                                  \
  X(glFramebufferRenderbuffer, PFNGLFRAMEBUFFERRENDERBUFFERPROC)                            \
  X(glCheckFramebufferStatus, PFNGLCHECKFRAMEBUFFERSTATUSPROC)                              \
  X(glGenRenderbuffers, PFNGLGENRENDERBUFFERSPROC)                                          \
  X(glDeleteRenderbuffers, PFNGLDELETERENDERBUFFERSPROC)                                    \
  X(glBindRenderbuffer, PFNGLBINDRENDERBUFFERPROC)                                          \
  X(glRenderbufferStorage, PFNGLRENDERBUFFERSTORAGEPROC)                                    \
  X(glBlitFramebuffer, PFNGLBLITFRAMEBUFFERPROC)                                            \
  X(glGenBuffers, PFNGLGENBUFFERSPROC)                                                      \
  X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC)                                                \
  X(glBindBuffer, PFNGLBINDBUFFERPROC)                                                      \
  X(glBufferData, PFNGLBUFFERDATAPROC)                                                      \
  X(glUnmapBuffer, PFNGLUNMAPBUFFERPROC)

struct Funcs {
// For glEnable this yields decltype(&::glEnable) glEnable = nullptr. The leading :: selects the
// global prototype rather than the member being declared, and decltype does not evaluate its
// operand, so this creates no link-time reference to the GL function.
#define KORV_GL_DECLARE(name) decltype(&::name) name = nullptr;
#define KORV_GL_DECLARE_EXT(name, type) type name = nullptr;
  KORV_GL_FUNCS(KORV_GL_DECLARE)
  KORV_GL_EXT_FUNCS(KORV_GL_DECLARE_EXT)
#undef KORV_GL_DECLARE
#undef KORV_GL_DECLARE_EXT
  PFNGLCLIPCONTROLPROC glClipControl = nullptr;  // optional
  PFNGLMAPBUFFERRANGEPROC glMapBufferRange = nullptr;  // optional
  // Load looks up these three independently, so one being set does not prove that the others are.
  PFNGLFENCESYNCPROC glFenceSync = nullptr;  // optional, with the two below
  PFNGLCLIENTWAITSYNCPROC glClientWaitSync = nullptr;
  PFNGLDELETESYNCPROC glDeleteSync = nullptr;

  using GetProc = void* (*)(const char* name);
  // False (with the missing name) when a required function is absent.
  bool Load(GetProc getProc, const char** missing);
};

}  // namespace d3d7::gl
