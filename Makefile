# ZOL Player: make run, make test, make build, make bench.
# Checks outside `make test`: make fuzz (FUZZ_SECONDS per target), make test-asan.
BUILD ?= build
JOBS ?= $(shell nproc)
FILE ?=
FUZZ_SECONDS ?= 60

.PHONY: deps build run test bench clean fuzz test-asan

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/zolplayer $(if $(FILE),"$(FILE)")

test: build
	@scripts/install-deps --test
	scripts/run-tests $(BUILD)

bench: build
	@scripts/install-deps --bench
	scripts/run-bench $(BUILD)

fuzz:
	@scripts/install-deps --checks
	FUZZ_SECONDS=$(FUZZ_SECONDS) scripts/run-fuzz build-fuzz

test-asan:
	@scripts/install-deps --checks
	scripts/test-asan build-asan

clean:
	rm -rf $(BUILD)
