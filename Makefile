# The two commands of README.md, plus the benchmarks and the demo.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-unit bench demo format clean

all: build

deps:
	@./scripts/dependencias.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Opens the window; without a display it says so and shows the command line.
run: build
	@./scripts/rodar.sh $(BUILD)

# Every test: unit, command line, window, and the simulated site (needs root).
test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 1500

test-unit: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

bench: build
	@./scripts/bench.sh $(BUILD)

demo: build
	@./scripts/demo.sh $(BUILD)

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD)
