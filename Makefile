# Front door over CMake.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# The optimized build, as bench/bench.py measures it; a folder configured
# before keeps the type it was given.
BUILD_TYPE ?= Release
# WERROR=ON (or OFF) sets warnings as errors in each build that make builds,
# configured before or not (CI sets it).
WERROR ?=
SET_WERROR = $(if $(WERROR),cmake -S . -B $(1) -DVORTELAN_WERROR=$(WERROR) >/dev/null)
# Names the Debian packages a step lacks, in one line, before it fails on them.
PREREQUISITES = SANITIZE_CXX=$(SANITIZE_CXX) sh cmake/prerequisites.sh

.PHONY: all build configure test demo clean format format-check test-sanitize fuzz-build fuzz-smoke fuzz

all: build

$(BUILD)/CMakeCache.txt:
	@$(PREREQUISITES) build
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: $(BUILD)/CMakeCache.txt

build: configure
	$(call SET_WERROR,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS)

# Every test: the normal build, then the same tests built with the
# sanitizers, then a short run of each fuzz target.
test:
	@$(PREREQUISITES) test
	$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory fuzz-smoke

# The two programs alone, none of the tests.
demo: configure
	$(call SET_WERROR,$(BUILD))
	cmake --build $(BUILD) -j $(JOBS) --target vortelan vtcommand
	sh tests/demo.sh $(BUILD)

# The tracked C++ files, from git; without git or a checkout the two
# targets stop and say so rather than format or check nothing.
CXX_FILES = files=$$(git ls-files '*.cpp' '*.h') && [ -n "$$files" ] || \
	{ echo "$@: no C++ files listed: it needs git and a git checkout" >&2; exit 1; }

format:
	@$(CXX_FILES); clang-format -i $$files

# Fails, naming the files, where a tracked C++ file is not formatted.
format-check:
	@$(CXX_FILES); clang-format --dry-run -Werror $$files

clean:
	rm -rf $(BUILD)

# Debian package of the installed files, written into $(BUILD).
.PHONY: package
package: build
	cmake --build $(BUILD) --target package

# ---- Sanitizers and fuzzing ----
# The unit and end-to-end tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer. Reports go to files as well as ending the
# process, so a report from a program that a test starts fails the run
# even where the test does not look at that program's status. Built with
# clang: with gcc's runtimes UBSan ignores log_path when ASan is present.
SANITIZE_BUILD ?= build-asan
SANITIZE_CC ?= clang
SANITIZE_CXX ?= clang++
SANITIZE_LOGS = $(abspath $(SANITIZE_BUILD))/sanitizer-reports
# LeakSanitizer stops the world through ptrace, which some containers (and
# any debugger) refuse; `auto` tries it once and leaves leaks unchecked,
# saying so, where it cannot run. 1 or 0 decides. The trial program is
# built in the build folder given, as the temporary folder may run none.
SANITIZE_LEAKS ?= auto
LEAKS = leaks=$(SANITIZE_LEAKS); \
	if [ "$$leaks" = auto ]; then \
	  d=$$(mktemp -d $(abspath $(1))/leaks.XXXXXX) && printf 'int main(void) { return 0; }\n' > $$d/p.c && \
	  $(SANITIZE_CC) -fsanitize=address $$d/p.c -o $$d/p && \
	  ASAN_OPTIONS=detect_leaks=1 $$d/p >/dev/null 2>&1 && leaks=1 || leaks=0; rm -rf $$d; \
	  [ $$leaks = 1 ] || echo "LeakSanitizer cannot run here: leaks are not checked" >&2; \
	fi

$(SANITIZE_BUILD)/CMakeCache.txt:
	CC=$(SANITIZE_CC) CXX=$(SANITIZE_CXX) cmake -S . -B $(SANITIZE_BUILD) -DVORTELAN_SANITIZE=ON

test-sanitize: $(SANITIZE_BUILD)/CMakeCache.txt
	$(call SET_WERROR,$(SANITIZE_BUILD))
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	rm -rf $(SANITIZE_LOGS) && mkdir -p $(SANITIZE_LOGS)
	@$(call LEAKS,$(SANITIZE_BUILD)); status=0; \
	ASAN_OPTIONS=halt_on_error=1:detect_leaks=$$leaks:log_path=$(SANITIZE_LOGS)/asan \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=$(SANITIZE_LOGS)/ubsan \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS) || status=$$?; \
	for f in $(SANITIZE_LOGS)/*; do \
	  [ -e "$$f" ] || continue; echo "== $$f"; cat "$$f"; status=1; \
	done; \
	[ $$status -eq 0 ] || echo "sanitizer run failed" >&2; \
	exit $$status

# libFuzzer targets (clang): `make fuzz` runs each for FUZZ_SECONDS, all at
# once; `fuzz-smoke` for the short time CI gives them.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_CC ?= clang
FUZZ_CXX ?= clang++
FUZZ_ENV = ASAN_OPTIONS=halt_on_error=1:detect_leaks=$$leaks UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

$(FUZZ_BUILD)/CMakeCache.txt:
	CC=$(FUZZ_CC) CXX=$(FUZZ_CXX) cmake -S . -B $(FUZZ_BUILD) -DVORTELAN_FUZZ=ON -DVORTELAN_TESTS=OFF

fuzz-build: $(FUZZ_BUILD)/CMakeCache.txt
	$(call SET_WERROR,$(FUZZ_BUILD))
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)

fuzz-smoke: fuzz-build
	@$(call LEAKS,$(FUZZ_BUILD)); env -u FUZZ_SECONDS $(FUZZ_ENV) \
	  ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS)

fuzz: fuzz-build
	@$(call LEAKS,$(FUZZ_BUILD)); FUZZ_SECONDS=$(FUZZ_SECONDS) $(FUZZ_ENV) \
	  ctest --test-dir $(FUZZ_BUILD) --output-on-failure -V -j $(JOBS)

# ---- Windows ----
# Cross-built with MinGW-w64 and tested under Wine, in a Wine prefix of the
# build folder's own; no display is needed for console programs.
WINDOWS_BUILD ?= build-windows
WINE_ENV = WINEPREFIX=$(abspath $(WINDOWS_BUILD))/wine-prefix WINEDEBUG=-all \
	WINEDLLOVERRIDES="mscoree,mshtml=" DISPLAY=

.PHONY: windows test-windows package-windows

$(WINDOWS_BUILD)/CMakeCache.txt:
	@$(PREREQUISITES) windows
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(abspath cmake/mingw-w64.cmake) \
	  -DCMAKE_BUILD_TYPE=Release

windows: $(WINDOWS_BUILD)/CMakeCache.txt
	$(call SET_WERROR,$(WINDOWS_BUILD))
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Wine prefix is made once, before tests start it side by side.
$(WINDOWS_BUILD)/wine-prefix/system.reg:
	mkdir -p $(WINDOWS_BUILD)
	$(WINE_ENV) wine cmd.exe /C exit >/dev/null 2>&1 || true
	$(WINE_ENV) wineserver -w
	test -f $@

# The unit tests built for Windows and the end-to-end scripts, all run
# under Wine. Wine's server is started before them, kept running through
# them and warmed up with one program, then stopped: a server that a test
# started would hold that test's standard error open and keep it waiting
# (Wine's first start takes about a minute), and its own output goes to
# a log of the build's.
test-windows: windows $(WINDOWS_BUILD)/wine-prefix/system.reg
	@trap '$(WINE_ENV) wineserver -k 2>/dev/null' EXIT; \
	$(WINE_ENV) wineserver -p </dev/null >$(WINDOWS_BUILD)/wineserver.log 2>&1 && \
	$(WINE_ENV) wine cmd.exe /C exit </dev/null >/dev/null 2>>$(WINDOWS_BUILD)/wineserver.log && \
	$(WINE_ENV) ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)

# build-windows/vortelan-<version>-win64.zip: both programs, the README and
# the manual page as text.
package-windows: windows
	cd $(WINDOWS_BUILD) && cpack --config CPackConfig.cmake
