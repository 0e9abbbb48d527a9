# The two commands of README.md, plus the benchmarks and the demo.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps configure build run test test-unit bench demo format clean windows windows-configure test-windows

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

# Every test: unit, command line, window, and the simulated site (needs root); then the
# Windows build's tests under Wine.
test: build windows
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 1500
	@cd $(BUILD_WINDOWS) && ctest --output-on-failure -j $(JOBS) --timeout 900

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

# ---- Windows (cross-compiled with mingw-w64, tested under Wine) -------------------
# The third-party libraries are built once into a cache outside the clone
# (scripts/bibliotecas_mingw.sh); the window and the PDF need Qt and stay out.
BUILD_WINDOWS ?= build-windows
WINDOWS_FLAGS ?=

windows-configure: deps
	@JOBS=$(JOBS) ./scripts/bibliotecas_mingw.sh $(BUILD_WINDOWS)/bibliotecas.cmake
	@cmake -S . -B $(BUILD_WINDOWS) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	  -DOSKEL_MINGW_LIBS=$(CURDIR)/$(BUILD_WINDOWS)/bibliotecas.cmake \
	  -DOSKEL_GUI=OFF -DOSKEL_BENCH=OFF $(WINDOWS_FLAGS) >/dev/null

windows: windows-configure
	@cmake --build $(BUILD_WINDOWS) -j $(JOBS)

# The Windows unit tests and the smoke run of oskel-scanner.exe, under Wine.
test-windows: windows
	@cd $(BUILD_WINDOWS) && ctest --output-on-failure -j $(JOBS) --timeout 900
