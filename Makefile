# Wraps the CMake build: `make` builds build/contactbook, `make run` starts it in the current
# directory (both install what the program needs first), `make test` installs what the
# machine lacks and runs every test, `make bench` runs the benchmarks, `make install`
# installs the program, its manual page and its bash completion; `make deb` builds the
# Debian package in build-deb/.
# `make windows` cross-builds build-windows/contactbook.exe with MinGW-w64; `make
# windows-test` runs its unit tests and the terminal tests against it under wine; `make
# windows-zip` packs it as build-windows/contactbook-VERSION-windows-x64.zip.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
WINDOWS_DIR ?= build-windows
WINE_E2E_DIR ?= build-wine-e2e
DEB_DIR ?= build-deb
WINDOWS_TOOLCHAIN = -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build run test bench windows windows-test install install-built deb format clean

all: build

# The program alone needs a C++ compiler, CMake, make and utf8proc; scripts/install-deps
# installs what is missing first (or, not run as root, prints the apt-get line and stops).
$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build:
	scripts/install-deps --program
	$(MAKE) $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS) --target contactbook

run: build
	./$(BUILD_DIR)/contactbook

test:
	scripts/install-deps
	cmake -S . -B $(BUILD_DIR) -DCONTACTBOOK_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS)
	ctest --test-dir $(BUILD_DIR) --output-on-failure --no-tests=error -j $(JOBS)

bench:
	scripts/install-deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DCONTACTBOOK_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_DIR) -j $(JOBS) --target contactbook_bench
	./$(BENCH_DIR)/bench/contactbook_bench

windows:
	scripts/install-deps --windows
	cmake -S . -B $(WINDOWS_DIR) $(WINDOWS_TOOLCHAIN) $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_DIR) -j $(JOBS) --target contactbook

# The program, stripped, with the README's part for users and the licence, both with CR LF
# line ends, as people download it (cmake/windows_zip.cmake).
.PHONY: windows-zip
windows-zip: windows
	cmake --build $(WINDOWS_DIR) -j $(JOBS) --target windows_zip

# The unit tests cross-built and run under wine, then the terminal tests, built for this
# machine, run against the .exe under wine in their pseudo-terminal, and the zip unpacked and
# its .exe run.
windows-test:
	scripts/install-deps --windows
	cmake -S . -B $(WINDOWS_DIR) $(WINDOWS_TOOLCHAIN) -DCONTACTBOOK_TESTS=ON $(CMAKE_FLAGS)
	cmake --build $(WINDOWS_DIR) -j $(JOBS)
	cmake --build $(WINDOWS_DIR) -j $(JOBS) --target windows_zip
	ctest --test-dir $(WINDOWS_DIR) --output-on-failure --no-tests=error -j $(JOBS)
	cmake -S . -B $(WINE_E2E_DIR) -DCONTACTBOOK_TESTS=ON \
	    -DCONTACTBOOK_WINDOWS_PROGRAM=$(abspath $(WINDOWS_DIR))/contactbook.exe
	cmake --build $(WINE_E2E_DIR) -j $(JOBS) --target e2e_tests
	ctest --test-dir $(WINE_E2E_DIR) -R '^e2e_wine\.' --output-on-failure --no-tests=error \
	    -j $(JOBS)

install:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target contactbook
	$(MAKE) --no-print-directory install-built

# Installs what $(BUILD_DIR) holds as it stands, the program stripped of the debugging
# information the build keeps; the build test of installing runs this too.
install-built:
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX) --strip

# contactbook_VERSION-1_ARCH.deb and its -dbgsym package in $(DEB_DIR), built with
# debhelper from debian/ in a copy of the checkout there, and checked by lintian.
deb:
	scripts/install-deps --program --deb
	JOBS=$(JOBS) scripts/build-deb $(DEB_DIR)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR) $(WINDOWS_DIR) $(WINE_E2E_DIR) $(DEB_DIR)
