# Velmarin: set-up, build, run and test on Debian 12.
#   make run    install what is missing, build, start the atlas
#   make test   install what is missing, build, run every test
BUILD_DIR ?= build
JOBS ?= 2
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test fuzz fuzz-replay clean format

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j$(JOBS)

# The atlas reads config.xml and db/ beside the executable, which the build
# writes into $(BUILD_DIR)/bin.
run: build
	@$(BUILD_DIR)/bin/velmarin

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j$(JOBS)

# libFuzzer targets, built with clang into build-fuzz/bin/fuzz_*.
fuzz:
	@scripts/install-deps.sh clang libclang-rt-14-dev
	@CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMARIN_FUZZ=ON \
		-DVELMARIN_GUI=OFF -DVELMARIN_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j$(JOBS) --target fuzz_targets

# Every fuzz target over its own corpus once (no fuzzing): what CI runs, so
# that the clang build and the corpora stay usable.
fuzz-replay: fuzz
	@for f in build-fuzz/bin/fuzz_*; do \
		n=$${f##*/fuzz_}; log=build-fuzz/replay_$$n.log; \
		$$f -runs=0 -timeout=25 fuzz/corpus/$$n >$$log 2>&1 || { cat $$log; exit 1; }; \
		echo "$$n: $$(grep -c . $$log) lines, $$(tail -n 1 $$log)"; \
	done

format:
	@find src cli tests bench fuzz tools resources -path fuzz/corpus -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR)
