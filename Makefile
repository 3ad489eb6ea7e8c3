# The two set-up commands of the README: 'make run' and 'make test'.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: run test build deps configure clean fuzz test-sanitize test-tsan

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

clean:
	rm -rf $(BUILD_DIR)

# Each fuzz target for FUZZ_TIME seconds (clang, libFuzzer, ASan+UBSan).
FUZZ_DIR ?= build-fuzz
FUZZ_TIME ?= 60
fuzz: deps
	./fuzz/run-fuzzers $(FUZZ_DIR) $(FUZZ_TIME)

# The whole suite under AddressSanitizer and UndefinedBehaviorSanitizer.
ASAN_DIR ?= build-asan
SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-sanitize: deps
	cmake -S . -B $(ASAN_DIR) $(CMAKE_FLAGS) -DPISTAVO_SANITIZE=ON -DPISTAVO_BUILD_BENCH=OFF
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen $(SANITIZER_ENV) ctest --output-on-failure -j $(JOBS)

# The serial and platform tests under ThreadSanitizer, TSAN_REPEAT times over.
TSAN_DIR ?= build-tsan
TSAN_REPEAT ?= 100
test-tsan: deps
	cmake -S . -B $(TSAN_DIR) $(CMAKE_FLAGS) -DPISTAVO_TSAN=ON -DPISTAVO_BUILD_BENCH=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS) --target serial_tests platform_tests
	cd $(TSAN_DIR) && for t in serial_tests platform_tests; do \
	  QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	    bin/$$t --gtest_repeat=$(TSAN_REPEAT) --gtest_brief=1 || exit 1; \
	done
