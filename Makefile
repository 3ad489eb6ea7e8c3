# The set-up commands of the README: 'make run' and 'make test', and
# 'make install' / 'make uninstall' (PREFIX, and DESTDIR for packaging),
# 'make package' (a Debian package).
BUILD_DIR ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run test build deps configure clean install uninstall package bench fuzz test-sanitize test-tsan

deps:
	./scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD_DIR) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/bin/pistavo

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Removes exactly what the last 'make install' of this build put in place.
uninstall:
	@test -f $(BUILD_DIR)/install_manifest.txt || { echo "Nothing installed from $(BUILD_DIR)."; exit 1; }
	xargs -d '\n' rm -f -- < $(BUILD_DIR)/install_manifest.txt
	-rmdir "$(DESTDIR)$(PREFIX)/share/pistavo" 2>/dev/null

# The Debian package pistavo_<version>_<arch>.deb, made in $(BUILD_DIR)/package
# and copied here ('sudo apt install ./pistavo_*.deb'). Builds only the
# programs it holds, not the tests.
PACKAGE_DIR = $(BUILD_DIR)/package
package: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target pistavo barrier-sim
	rm -f $(PACKAGE_DIR)/*.deb
	cpack --config $(BUILD_DIR)/CPackConfig.cmake -B $(abspath $(PACKAGE_DIR))
	cp $(PACKAGE_DIR)/*.deb .
	@ls -1 $(PACKAGE_DIR)/*.deb | sed 's,.*/,Package: ,'

# Benchmarks in their own release build; prints one table of figures.
BENCH_DIR ?= build-bench
bench: deps
	cmake -S . -B $(BENCH_DIR) -DCMAKE_BUILD_TYPE=Release -DPISTAVO_BUILD_TESTS=OFF
	cmake --build $(BENCH_DIR) -j $(JOBS) --target benchmarks
	./bench/run-benchmarks $(BENCH_DIR)/bin

clean:
	rm -rf $(BUILD_DIR)

# Each fuzz target for FUZZ_TIME seconds (clang, libFuzzer, ASan+UBSan).
FUZZ_DIR ?= build-fuzz
FUZZ_TIME ?= 60
fuzz: deps
	./fuzz/run-fuzzers $(FUZZ_DIR) $(FUZZ_TIME)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
# Leaks inside third-party libraries (libdbus and the like) are suppressed by
# library name only, so a leak of our own still fails the run.
ASAN_DIR ?= build-asan
LSAN_SUPPRESSIONS = $(CURDIR)/tests/lsan-thirdparty.supp
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1 \
  LSAN_OPTIONS=suppressions=$(LSAN_SUPPRESSIONS):print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-sanitize: deps
	cmake -S . -B $(ASAN_DIR) $(CMAKE_FLAGS) -DPISTAVO_SANITIZE=ON -DPISTAVO_BUILD_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The serial, protocol (the journal's worker) and platform tests under
# ThreadSanitizer, TSAN_REPEAT times over.
TSAN_DIR ?= build-tsan
TSAN_REPEAT ?= 100
PLATFORM_TESTS = platform_base_tests platform_serial_tests platform_settings_tests platform_office_tests platform_desktop_tests
TSAN_TESTS = serial_tests protocol_tests $(PLATFORM_TESTS)
test-tsan: deps
	cmake -S . -B $(TSAN_DIR) $(CMAKE_FLAGS) -DPISTAVO_TSAN=ON -DPISTAVO_BUILD_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target $(TSAN_TESTS)
	cd $(TSAN_DIR) && for t in $(TSAN_TESTS); do \
	  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(CURDIR)/tests/tsan-thirdparty.supp \
	    bin/$$t --gtest_repeat=$(TSAN_REPEAT) --gtest_brief=1 || exit 1; \
	done
