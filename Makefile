# Front door for building Quorvel. `make run` and `make test` work on a fresh Debian machine.
BUILD_DIR    ?= build
ASAN_DIR     ?= build-asan
FUZZ_DIR     ?= build-fuzz
JOBS         ?= $(shell nproc)
CMAKE_FLAGS  ?=
DEMO         ?= examples/demo
PREFIX       ?= /usr/local

.PHONY: all deps configure build test run bench asan test-asan fuzz format docs clean install uninstall

all: build

deps:
	@bash tools/scripts/install-deps.sh

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps
	$(MAKE) build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The demo needs the engine program only, not the tools, tests and benchmarks.
run: deps
	$(MAKE) configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quorvel
	@bash tools/scripts/run-demo.sh $(BUILD_DIR)/quorvel $(DEMO)

bench: deps
	$(MAKE) build
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] && echo "== $$b" && "$$b" || true; done

# Installs below PREFIX (and DESTDIR, when given, as a package build stages it). Only
# the programs and their man pages are built for it, not the tests and benchmarks.
install: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quorvel_installables
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# Removes every file the last install from this build folder wrote (its
# install_manifest.txt), below DESTDIR when given.
uninstall:
	DESTDIR="$(DESTDIR)" cmake -DMANIFEST=$(BUILD_DIR)/install_manifest.txt -P cmake/Uninstall.cmake

$(ASAN_DIR)/build.ninja:
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCH=OFF $(CMAKE_FLAGS)

asan: deps $(ASAN_DIR)/build.ninja
	cmake --build $(ASAN_DIR) -j $(JOBS)

test-asan: asan
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

$(FUZZ_DIR)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF $(CMAKE_FLAGS)

fuzz: deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS)

# Applies .clang-format to the files tools/scripts/check-format.sh checks.
format: deps
	bash tools/scripts/source-files.sh | xargs -r -P $(JOBS) -n 25 clang-format -i

# The references in docs/ are generated from the tables the engine runs on; the
# interpreter and app tests fail until they are regenerated after a change.
docs: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target quorvel-reference
	$(BUILD_DIR)/quorvel-reference --tags-markdown > docs/tags.md.new && mv docs/tags.md.new docs/tags.md
	$(BUILD_DIR)/quorvel-reference --ini-markdown > docs/system-ini.md.new && mv docs/system-ini.md.new docs/system-ini.md

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(FUZZ_DIR)
