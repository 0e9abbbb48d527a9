# The two commands of README.md, plus the benchmarks, the demo and fuzzing.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The fuzz targets: a clang build of the core of its own; make fuzz runs each target FUZZ_S
# seconds, FUZZ_JOBS at once.
FUZZ_BUILD ?= build-fuzz
FUZZ_S ?= 180
FUZZ_JOBS ?= 4

.PHONY: all deps configure build run test test-unit bench demo format clean fuzz fuzz-build

all: build

deps:
	@./scripts/dependencias.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSKEL_PASTA_FUZZ=$(abspath $(FUZZ_BUILD)) \
	  $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Opens the window; without a display it says so and shows the command line.
run: build
	@./scripts/rodar.sh $(BUILD)

# Every test: unit, command line, window, the simulated site (needs root), and every fuzz
# target briefly on its corpus.
test: build fuzz-build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 1500

test-unit: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

bench: build
	@./scripts/bench.sh $(BUILD)

demo: build
	@./scripts/demo.sh $(BUILD)

fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DOSKEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	@FUZZ_JOBS=$(FUZZ_JOBS) ./tests/fuzz/rodar.sh longo $(FUZZ_BUILD) $(FUZZ_S)

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(FUZZ_BUILD)
