# Cross-compiling the player for 64-bit Windows with Debian's mingw-w64, in its posix thread
# flavour (the win32 flavour has no std::thread or std::mutex). The dependencies come from
# scripts/build-deps, installed as static libraries under SHADER_SYSTEM_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-gcc-ranlib-posix CACHE FILEPATH "")

# try_compile projects read this file again; they need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SHADER_SYSTEM_DEPS)
if(NOT SHADER_SYSTEM_DEPS AND DEFINED ENV{SHADER_SYSTEM_DEPS})
  set(SHADER_SYSTEM_DEPS "$ENV{SHADER_SYSTEM_DEPS}")
endif()

# Headers and libraries only from the cross toolchain and our own prefix, programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${SHADER_SYSTEM_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads only our prefix's modules, with the libraries a static link needs.
if(SHADER_SYSTEM_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${SHADER_SYSTEM_DEPS}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(PKG_CONFIG_ARGN --static)

# One exe that needs no DLL beyond Windows' own: the C and C++ runtimes and winpthreads are
# linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(GLEW_USE_STATIC_LIBS ON)
