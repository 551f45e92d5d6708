# The two set-up commands. Each installs what is missing (apt-get), then builds
# what it needs; see README.md.
.PHONY: all deps native win32 win64 asan tsan test demo dist fuzz soak clean

JOBS ?= $(shell nproc)

all: native win32 win64

deps:
	@scripts/install-deps

native win32 win64 asan tsan: deps
	cmake --preset $@ >/dev/null
	cmake --build --preset $@ -j $(JOBS)

test: deps
	scripts/run-tests

demo: deps
	scripts/demo

# dist/animux-VERSION-win32 and -win64: folders and zip archives for hosts.
dist: deps
	scripts/make-dist

# Each fuzzer for FUZZ_SECONDS (libFuzzer, clang, ASan + UBSan).
FUZZ_SECONDS ?= 60
fuzz: deps
	tests/fuzz/run-fuzzers $(FUZZ_SECONDS)

# 20,000 frames through gifjoin and flcenc; peak memory against 1,000.
soak: native
	tests/soak/soak.py build/native

clean:
	rm -rf build dist
