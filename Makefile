# The two commands of README.md, plus the benchmarks, the demo and fuzzing.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
# The fuzz targets: a clang build of the core of its own; make fuzz runs each target FUZZ_S
# seconds, FUZZ_JOBS at once.
FUZZ_BUILD ?= build-fuzz
FUZZ_S ?= 180
FUZZ_JOBS ?= 4

.PHONY: all deps configure build run test test-unit bench demo format clean windows windows-configure test-windows \
	fuzz fuzz-build soak hub guia pacote instalador

all: build

deps:
	@./scripts/dependencias.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOSKEL_PASTA_FUZZ=$(abspath $(FUZZ_BUILD)) \
	  $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The hub a company runs itself: build/oskel-hub (see README.md, "Oskel Hub").
hub: configure
	@cmake --build $(BUILD) -j $(JOBS) --target oskel-hub

# Opens the window; without a display it says so and shows the command line.
run: build
	@./scripts/rodar.sh $(BUILD)

# Every test: unit, command line, window, the simulated site (needs root), and every fuzz
# target briefly on its corpus; then the Windows build's tests under Wine.
test: build fuzz-build windows
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 1500
	@cd $(BUILD_WINDOWS) && ctest --output-on-failure -j $(JOBS) --timeout 900

# The Debian packages, $(BUILD)/pacotes/oskel-scanner_<versão>_amd64.deb and oskel-hub_<versão>_amd64.deb,
# checked by lintian.
pacote: build
	@./scripts/pacote.sh $(BUILD)

test-unit: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

bench: build
	@./scripts/bench.sh $(BUILD)

demo: build
	@./scripts/demo.sh $(BUILD)

# The technician's guide as HTML in $(BUILD)/guia (what the installer and the package ship,
# and the window's Ajuda opens), with the screenshots of the last make demo (run first when
# there is none).
guia: build
	@./scripts/guia.sh $(BUILD)

fuzz-build: deps
	@cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DOSKEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	@FUZZ_JOBS=$(FUZZ_JOBS) ./tests/fuzz/rodar.sh longo $(FUZZ_BUILD) $(FUZZ_S)

# The agent for an hour against the stand-in hub with faults injected; fails when its memory
# or descriptors grow (SOAK_S seconds, 3600 by default).
SOAK_S ?= 3600
soak: build
	@./scripts/soak_agente.sh $(BUILD) $(SOAK_S)

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(FUZZ_BUILD)

# ---- Windows (cross-compiled with mingw-w64, tested under Wine) -------------------
# The third-party libraries and Qt are built once into a cache outside the clone
# (scripts/bibliotecas_mingw.sh, scripts/qt_mingw.sh). build-windows/dist/ is the program as
# installed: the executable with the window and the PDF, its DLLs, plugins and data.
# WINDOWS_GUI=OFF builds the command line, the installer commands and the agent alone,
# without Qt, as one self-contained .exe.
BUILD_WINDOWS ?= build-windows
WINDOWS_GUI ?= ON
WINDOWS_FLAGS ?=

windows-configure: deps
	@JOBS=$(JOBS) ./scripts/bibliotecas_mingw.sh $(BUILD_WINDOWS)/bibliotecas.cmake
	@if [ "$(WINDOWS_GUI)" = ON ]; then JOBS=$(JOBS) ./scripts/qt_mingw.sh $(BUILD_WINDOWS)/qt.cmake; \
	  else rm -f $(BUILD_WINDOWS)/qt.cmake; fi
	@cmake -S . -B $(BUILD_WINDOWS) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	  -DOSKEL_MINGW_LIBS=$(CURDIR)/$(BUILD_WINDOWS)/bibliotecas.cmake \
	  -DOSKEL_MINGW_QT=$(if $(filter ON,$(WINDOWS_GUI)),$(CURDIR)/$(BUILD_WINDOWS)/qt.cmake,) \
	  -DOSKEL_LINUX_BUILD=$(abspath $(BUILD)) \
	  -DOSKEL_GUI=$(WINDOWS_GUI) -DOSKEL_BENCH=OFF $(WINDOWS_FLAGS) >/dev/null

windows: windows-configure
	@cmake --build $(BUILD_WINDOWS) -j $(JOBS)

# The Windows installer (NSIS), $(BUILD_WINDOWS)/OskelScanner-<versão>-instalador.exe, of what
# $(BUILD_WINDOWS)/dist holds (the executable and data/ alone when there is no dist/).
instalador: windows
	@./scripts/instalador.sh $(BUILD_WINDOWS)

# The Windows unit tests, the executable's runs and the window, under Wine.
test-windows: windows
	@cd $(BUILD_WINDOWS) && ctest --output-on-failure -j $(JOBS) --timeout 900
