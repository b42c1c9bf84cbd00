# Morvane: `make run` installs, builds and starts the studio; `make test` installs, builds and
# runs every test.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build test run bench clean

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

clean:
	rm -rf $(BUILD_DIR)
