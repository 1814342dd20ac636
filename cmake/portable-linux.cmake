# Building the player for any current Linux desktop: the dependencies come as static
# libraries from scripts/build-deps under SHADER_SYSTEM_DEPS, found before the system's own;
# only glibc, libGL/libEGL (glvnd) and the X11 client libraries stay shared, and libstdc++ and
# libgcc are linked in.
# The player links what stands in for symbols of a newer glibc than the oldest it runs on.
set(SHADER_SYSTEM_PORTABLE ON)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SHADER_SYSTEM_DEPS)
if(NOT SHADER_SYSTEM_DEPS AND DEFINED ENV{SHADER_SYSTEM_DEPS})
  set(SHADER_SYSTEM_DEPS "$ENV{SHADER_SYSTEM_DEPS}")
endif()

if(SHADER_SYSTEM_DEPS)
  list(PREPEND CMAKE_PREFIX_PATH "${SHADER_SYSTEM_DEPS}")
  # Our modules first; the system's still give GL, EGL and X11.
  set(ENV{PKG_CONFIG_PATH} "${SHADER_SYSTEM_DEPS}/lib/pkgconfig")
endif()
set(PKG_CONFIG_ARGN --static)

# A library that is linked but not used (a static module's private list names more than this
# program calls) adds no NEEDED entry.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,--as-needed")
set(GLEW_USE_STATIC_LIBS ON)
