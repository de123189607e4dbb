# Wraps the CMake build: `make` builds build/contactbook, `make run` starts it in the current
# directory, `make test` installs what the machine lacks and runs every test, `make bench`
# runs the benchmarks, `make install` installs the program and its manual page.
BUILD_DIR ?= build
BENCH_DIR ?= build-bench
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: all build run test bench install format clean

all: build

# The program alone needs only a C++ compiler, CMake and make.
$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: $(BUILD_DIR)/CMakeCache.txt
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

install:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS)
	cmake --build $(BUILD_DIR) -j $(JOBS) --target contactbook
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD_DIR) $(BENCH_DIR)
