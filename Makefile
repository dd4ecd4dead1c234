# A thin front for the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: demo test bench lint deps

deps:
	@scripts/install-deps.sh

demo: deps
	cmake --preset dev >/dev/null
	cmake --build --preset dev -j $(JOBS)
	build/dev/examples/kr_tour

test: deps
	cmake --preset test >/dev/null
	cmake --build --preset test -j $(JOBS)
	ctest --preset test

bench: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	scripts/run-bench.sh build/release build/bench.json

lint: deps
	scripts/lint.sh
