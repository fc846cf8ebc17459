#include "platform/gl.hpp"

#include <string>

namespace platform::gl {

bool load(Api& api, void* (*get)(const char*)) {
  bool ok = true;
#define VANTREL_GL_LOAD(type, name)                                 \
  api.name = reinterpret_cast<type>(get("gl" #name));               \
  ok = ok && api.name != nullptr;
  VANTREL_GL_FUNCTIONS(VANTREL_GL_LOAD)
#undef VANTREL_GL_LOAD
  api.TexStorage3D = reinterpret_cast<PFNGLTEXSTORAGE3DPROC>(get("glTexStorage3D"));
  return ok;
}

}  // namespace platform::gl
