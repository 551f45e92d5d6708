# The two set-up commands. Each installs what is missing (apt-get), then builds
# what it needs; see README.md.
.PHONY: all deps native win32 win64 test test-native test-sanitizers test-windows demo clean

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

clean:
	rm -rf build
