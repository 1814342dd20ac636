# The two everyday commands: `make demo` and `make test`. Both install what is missing first.
# `make install` puts the programs under PREFIX; `make package` makes a Debian package.
BUILD ?= build
PREFIX ?= /usr/local
PROGRAMS = shader-system shader-system-editor shader-system-export shader-system-pack

.PHONY: all deps build demo test sanitize tsan bench fuzz install package windows portable web clean

# A new build tree is made for Ninja where it is installed (scripts/install-deps installs it):
# it schedules a build with less overhead than make. A tree keeps the generator it was made with.
CONFIGURE = if [ -z "$${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then \
  export CMAKE_GENERATOR=Ninja; fi; cmake -S .

all: build

deps:
	@scripts/install-deps

build: deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j2

demo: deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j2 --target $(PROGRAMS)
	@scripts/run-demo $(BUILD)

test: deps
	@scripts/run-tests

sanitize: deps
	@scripts/run-tests --sanitize

# The audio tests (decoding threads, the device's callback) under ThreadSanitizer.
tsan: deps
	@scripts/run-tests --tsan

bench: build
	@scripts/run-benchmarks $(BUILD)

# Every fuzz target for FUZZ_SECONDS seconds each (default 60), built with clang in build-fuzz/.
fuzz: deps
	@scripts/fuzz

# The programs, their manual pages, the README and the examples under PREFIX (DESTDIR is honoured too).
install: deps
	$(CONFIGURE) -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j2 --target $(PROGRAMS) manual
	cmake --install $(BUILD) --prefix $(PREFIX)

# shader-system_<version>_<arch>.deb here, built without tests and benchmarks in build-package/.
package: deps
	$(CONFIGURE) -B build-package -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHADER_SYSTEM_TESTS=OFF \
	  -DSHADER_SYSTEM_BENCHMARKS=OFF
	cmake --build build-package -j2
	cd build-package && cpack -B $(CURDIR)
	rm -rf _CPack_Packages

# The player alone for 64-bit Windows (build-windows/shader-system.exe, one file needing no DLL
# beyond Windows' own) and for any current Linux desktop (build-portable/shader-system), each
# on its dependencies built from Debian's sources into <tree>/deps/ (kept between runs).
windows: deps
	@scripts/build-player windows

portable: deps
	@scripts/build-player portable

# The player's web build and the examples' pages in build-web/ (emscripten, Debian's sources).
web: deps
	@scripts/build-web

clean:
	rm -rf build build-asan build-tsan build-package build-fuzz build-windows build-portable build-web
