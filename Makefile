# Thin wrapper over CMake: `make demo` publishes the sample BBS, `make test` runs every test.
RELEASE_DIR := build
TEST_DIR := build-test
BENCH_DIR := build-bench
FUZZ_DIR := build-fuzz
STRICT_DIR := build-strict
PACKAGE_DIR := build-package
FUZZ_SECONDS ?= 60

.PHONY: setup build demo serve test strict package bench fuzz clean

setup:
	@bash tools/setup.sh

build: setup
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF
	cmake --build $(RELEASE_DIR)

demo: build
	@bash examples/demo.sh $(RELEASE_DIR)

# Serves what `make demo` wrote on 127.0.0.1:$(PORT) until Ctrl-C, with lighttpd unless SERVER
# names nginx or apache2.
PORT ?= 8080
SERVER ?= lighttpd
serve:
	@PORT=$(PORT) SERVER=$(SERVER) bash examples/serve.sh $(RELEASE_DIR)

# The test build treats warnings as errors and runs under AddressSanitizer and UBSan.
test: setup
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLISTORA_WERROR=ON -DLISTORA_SANITIZE=ON
	cmake --build $(TEST_DIR)
	ctest --test-dir $(TEST_DIR) --output-on-failure -j2

# The Release configuration with warnings as errors: the optimiser warns about other things than
# the sanitized build does. CI runs it after `make test`.
strict: setup
	cmake -S . -B $(STRICT_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF \
	  -DLISTORA_WERROR=ON
	cmake --build $(STRICT_DIR)

# The Debian package listora_<version>_<arch>.deb in this folder, built with Debian's compiler and
# linker flags with every hardening option (dpkg-buildflags; the search program faces the web) and
# checked with lintian, which fails it for any warning or error and shows its notes (info) too;
# `apt install ./listora_*.deb` installs it.
package: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
package:
	@bash tools/setup.sh package
	cmake -S . -B $(PACKAGE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF \
	  -DCMAKE_INSTALL_PREFIX=/usr \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_STRIP=$(CURDIR)/cmake/strip-for-debian
	cmake --build $(PACKAGE_DIR)
	rm -f $(PACKAGE_DIR)/listora_*.deb listora_*.deb
	cd $(PACKAGE_DIR) && cpack -G DEB
	cp $(PACKAGE_DIR)/listora_*.deb .
	lintian --fail-on error,warning --info --display-info listora_*.deb
	@echo "Built $$(ls listora_*.deb): install it with  sudo apt install ./$$(ls listora_*.deb)"

bench: setup
	cmake -S . -B $(BENCH_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTORA_TESTS=OFF -DLISTORA_BENCH=ON
	cmake --build $(BENCH_DIR)

# Each fuzz target for FUZZ_SECONDS under libFuzzer, AddressSanitizer and UBSan (clang); the test
# build only runs them over their corpus. A target that does not build is reported by run.sh,
# and the others still run.
fuzz:
	@bash tools/setup.sh fuzz
	CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DLISTORA_TESTS=OFF -DLISTORA_SANITIZE=ON -DLISTORA_FUZZ=ON
	-cmake --build $(FUZZ_DIR) --target fuzz_all -- -k 0
	bash fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

clean:
	rm -rf $(RELEASE_DIR) $(TEST_DIR) $(BENCH_DIR) $(FUZZ_DIR) $(STRICT_DIR) $(PACKAGE_DIR)
