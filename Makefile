# Morvane: `make run` installs, builds and starts the studio; `make test` installs, builds and
# runs every test (sanitizer builds included); `make fuzz` runs each fuzzer for a set time.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build test run bench fuzz clean

all: build

deps:
	@bash tools/install-deps.sh

build:
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps build
	@bash tools/run-tests.sh $(BUILD_DIR)

run: deps build
	@test -x $(BUILD_DIR)/bin/morvane || { echo "The desktop application is not part of this build yet."; exit 1; }
	$(BUILD_DIR)/bin/morvane

bench: build
	@bash bench/run.sh $(BUILD_DIR)

# Each fuzzer for FUZZ_SECONDS (clang, ASan + UBSan, in build-fuzz).
FUZZ_SECONDS ?= 60
fuzz: deps
	@FUZZ_SECONDS=$(FUZZ_SECONDS) bash tools/fuzz.sh

clean:
	rm -rf $(BUILD_DIR)
