# The web build's dependencies under the names the libraries link: OpenGL is the browser's
# WebGL 2 (emscripten's headers, GLEW's header included), JsonCpp, LodePNG and KISS FFT are
# built from Debian's sources by scripts/build-web-deps into SHADER_SYSTEM_WEB_DEPS.
set(SHADER_SYSTEM_WEB_DEPS "${PROJECT_SOURCE_DIR}/build-web/deps/prefix" CACHE PATH
  "Where scripts/build-web-deps installed the web build's libraries")
if(NOT EXISTS "${SHADER_SYSTEM_WEB_DEPS}/lib/libjsoncpp.a")
  message(FATAL_ERROR "no web libraries in ${SHADER_SYSTEM_WEB_DEPS}: run scripts/build-web-deps")
endif()

add_library(Threads::Threads INTERFACE IMPORTED)
add_library(OpenGL::GL INTERFACE IMPORTED)
add_library(GLEW::GLEW INTERFACE IMPORTED)

function(shader_system_web_library target file)
  add_library(${target} STATIC IMPORTED)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${SHADER_SYSTEM_WEB_DEPS}/lib/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${SHADER_SYSTEM_WEB_DEPS}/include;${ARGN}")
endfunction()
shader_system_web_library(JsonCpp::JsonCpp libjsoncpp.a)
shader_system_web_library(lodepng::lodepng liblodepng.a)
shader_system_web_library(PkgConfig::KISSFFT libkissfft-float.a "${SHADER_SYSTEM_WEB_DEPS}/include/kissfft")
set_property(TARGET PkgConfig::KISSFFT PROPERTY INTERFACE_COMPILE_DEFINITIONS kiss_fft_scalar=float)
