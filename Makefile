# Thin wrapper over CMake: `make demo` publishes the sample BBS, `make test` runs every test.
RELEASE_DIR := build
TEST_DIR := build-test
BENCH_DIR := build-bench

.PHONY: setup build demo test bench clean

setup:
	@bash tools/setup.sh

build: setup
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF
	cmake --build $(RELEASE_DIR)

demo: build
	@bash examples/demo.sh $(RELEASE_DIR)

# The test build treats warnings as errors and runs under AddressSanitizer and UBSan.
test: setup
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLISTORA_WERROR=ON -DLISTORA_SANITIZE=ON
	cmake --build $(TEST_DIR)
	ctest --test-dir $(TEST_DIR) --output-on-failure -j2

bench: setup
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF -DLISTORA_BENCH=ON
	cmake --build $(BENCH_DIR)

clean:
	rm -rf $(RELEASE_DIR) $(TEST_DIR) $(BENCH_DIR)
