/* Preloaded into the player by the start-up test: OpenGL that names no version, as a broken
   or foreign driver may, so that loading the OpenGL entry points fails the way it does on
   such a machine. The player's entry-point loader asks the GLX library by name for
   glGetString; that answer is replaced, every other one is the real library's. The window
   system library opens the GLX library itself and is not affected. */
#define _GNU_SOURCE
#include <GL/gl.h>
#include <dlfcn.h>
#include <stddef.h>
#include <string.h>

typedef void (*Function)(void);

static const GLubyte *noVersion(GLenum name) {
  static const GLubyte *(*real)(GLenum) = NULL;
  if (name == GL_VERSION)
    return NULL;
  if (!real)
    real = (const GLubyte *(*)(GLenum))dlsym(RTLD_NEXT, "glGetString");
  return real ? real(name) : NULL;
}

static Function lookUp(const char *which, const GLubyte *name) {
  if (strcmp((const char *)name, "glGetString") == 0)
    return (Function)noVersion;
  Function (*real)(const GLubyte *) = (Function(*)(const GLubyte *))dlsym(RTLD_NEXT, which);
  return real ? real(name) : NULL;
}

Function glXGetProcAddressARB(const GLubyte *name) { return lookUp("glXGetProcAddressARB", name); }
Function glXGetProcAddress(const GLubyte *name) { return lookUp("glXGetProcAddress", name); }
const GLubyte *glGetString(GLenum name) { return noVersion(name); }
