/*
 * Fills the Api table through the caller's lookup function and detects Mesa's threaded dispatch.
 * The context must be current, and load must succeed before threaded_dispatch, which calls through
 * the table.
 */
#include "platform/gl.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace platform::gl {

bool load(Api& api, void* (*get)(const char*)) {
  bool ok = true;
// A missing entry clears ok but the remaining ones are still looked up.
#define VANTREL_GL_LOAD(type, name)                   \
  api.name = reinterpret_cast<type>(get("gl" #name)); \
  ok = ok && api.name != nullptr;
  VANTREL_GL_FUNCTIONS(VANTREL_GL_LOAD)
#undef VANTREL_GL_LOAD
  api.TexStorage3D = reinterpret_cast<PFNGLTEXSTORAGE3DPROC>(get("glTexStorage3D"));
  if (ok) {
    // "OpenGL ES 3.2 ..." or "4.5 (Core Profile) ...": texture buffers from ES 3.2 and GL 3.1.
    const char* version = reinterpret_cast<const char*>(api.GetString(GL_VERSION));
    int major = 0, minor = 0;
    const bool es = version && std::strncmp(version, "OpenGL ES ", 10) == 0;
    // "OpenGL ES 3.2" parses as 3 and 2, giving 32, which passes; "3.0" gives 30 and leaves
    // TexBuffer null, as does text that does not parse.
    if (version && std::sscanf(es ? version + 10 : version, "%d.%d", &major, &minor) == 2) {
      const int v = major * 10 + minor;
      if (v >= (es ? 32 : 31))
        api.TexBuffer = reinterpret_cast<Api::TexBufferFn>(get("glTexBuffer"));
    }
  }
  return ok;
}

bool threaded_dispatch(const Api& api) {
  const char* version = reinterpret_cast<const char*>(api.GetString(GL_VERSION));
  const char* wanted = std::getenv("mesa_glthread");
  return version && std::strstr(version, "Mesa") && wanted &&
         (std::strcmp(wanted, "true") == 0 || std::strcmp(wanted, "1") == 0);
}

}  // namespace platform::gl
