# ZOL Player: make run, make test, make build, make bench.
BUILD ?= build
JOBS ?= $(shell nproc)
FILE ?=

.PHONY: deps build run test bench clean

deps:
	@scripts/install-deps

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/zolplayer $(if $(FILE),"$(FILE)")

test: build
	scripts/run-tests $(BUILD)

bench: build
	scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD)
