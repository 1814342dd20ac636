# The two everyday commands: `make demo` and `make test`. Both install what is missing first.
BUILD ?= build

.PHONY: all deps build demo test sanitize tsan bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j2

demo: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j2 --target shader-system shader-system-editor shader-system-export
	@scripts/run-demo $(BUILD)

test: deps
	@scripts/run-tests

sanitize: deps
	@scripts/run-tests --sanitize-only

# The audio tests (decoding threads, the device's callback) under ThreadSanitizer.
tsan: deps
	@scripts/run-tests --tsan

bench: build
	@scripts/run-benchmarks $(BUILD)

clean:
	rm -rf build build-asan build-tsan
