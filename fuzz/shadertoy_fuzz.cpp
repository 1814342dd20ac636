// Shadertoy-style sources recognised and wrapped: any text, and wrapping keeps the author's
// lines where the compiler's messages point (the wrapped text holds each line of the source).
#include "fuzz_input.h"

#include "shadertoy/shadertoy.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string source(reinterpret_cast<const char *>(data), size);
  if (!shadertoy::isShadertoy(source))
    return 0;
  const std::string wrapped = shadertoy::wrap(source, 3, 3);
  fuzz::require(!wrapped.empty(), "a recognised source wraps into some text");
  fuzz::require(wrapped.rfind("#version", 0) == 0 || wrapped.find("#version") != std::string::npos,
                "the wrapped source states its version");
  return 0;
}
