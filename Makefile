# The two set-up commands: `make demo` and `make check`. Each installs what
# a fresh Debian machine lacks for the targets in hand (with apt-get when
# run as root): tools/install-deps.sh maps each target to what it needs.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# WERROR=ON makes every compiler warning an error; CI sets it, a user's
# build leaves it off, so that a newer compiler's new warning stops no one.
WERROR ?= OFF
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR ?= $(BUILD)/demo
PREFIX ?= /usr/local

.PHONY: all deps build check demo install uninstall package clean bench
.PHONY: windows windows-zip check-windows
.PHONY: fuzz-build fuzz check-sanitize check-fresh check-format format

all: build

deps:
	@sh tools/install-deps.sh $(or $(MAKECMDGOALS),all)

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DKIVELTON_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

check: build fuzz-build
	ctest --test-dir $(FUZZ_BUILD) --output-on-failure -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The fuzz targets, in a tree of their own built with clang. `make check`
# gives each a short run from its seeds; `make fuzz` runs each for
# FUZZ_SECONDS and keeps what it finds in $(FUZZ_BUILD)/fuzz-runs/.
FUZZ_BUILD ?= build-fuzz
FUZZ_CXX ?= clang++
FUZZ_SECONDS ?= 60
FUZZERS = conversion command_line

fuzz-build: deps
	@# A tree configured from the top of the source, as it once was, starts anew.
	@if [ -f $(FUZZ_BUILD)/CMakeCache.txt ] && \
	    ! grep -q '^CMAKE_HOME_DIRECTORY:INTERNAL=$(CURDIR)/fuzz$$' $(FUZZ_BUILD)/CMakeCache.txt; then \
	  rm -rf $(FUZZ_BUILD)/CMakeCache.txt $(FUZZ_BUILD)/CMakeFiles; fi
	cmake -S fuzz -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DKIVELTON_WERROR=$(WERROR)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	@for f in $(FUZZERS); do \
	  echo "== $$f, $(FUZZ_SECONDS) s"; \
	  sh fuzz/run-fuzz.sh $(FUZZ_BUILD)/$${f}_fuzzer fuzz/corpus/$$f $(FUZZ_BUILD)/fuzz-runs/$$f \
	    -dict=fuzz/$$f.dict -max_total_time=$(FUZZ_SECONDS) || exit 1; \
	done

# Every test against a build with AddressSanitizer and UndefinedBehavior-
# Sanitizer. Their reports go to $(SANITIZE_BUILD)/sanitizer-logs, so that
# none is lost in a test that keeps the program's standard error, and any
# report fails the target.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=undefined \
  -fno-omit-frame-pointer
SANITIZE_LOGS = $(CURDIR)/$(SANITIZE_BUILD)/sanitizer-logs

check-sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVELTON_WERROR=$(WERROR) \
	  '-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)' '-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)' \
	  -DKIVELTON_HARDENING=OFF
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@rm -rf '$(SANITIZE_LOGS)' && mkdir -p '$(SANITIZE_LOGS)'
	ASAN_OPTIONS='detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_string_checks=1:log_path=$(SANITIZE_LOGS)/asan' \
	UBSAN_OPTIONS='print_stacktrace=1:halt_on_error=1:log_path=$(SANITIZE_LOGS)/ubsan' \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS); status=$$?; \
	  if [ -n "$$(ls -A '$(SANITIZE_LOGS)')" ]; then \
	    echo "Sanitizer reports:"; cat '$(SANITIZE_LOGS)'/*; exit 1; fi; \
	  exit $$status

demo: build
	@rm -rf $(DEMO_DIR) && mkdir -p $(DEMO_DIR)/mail
	@cp examples/garden-digest.txt $(DEMO_DIR)/32424232.tmp
	@echo '$$ kivelton mail 32424232.tmp /check'
	@cd $(DEMO_DIR) && $(CURDIR)/$(BUILD)/kivelton mail 32424232.tmp /check < /dev/null | tr -d '\r'
	@echo
	@echo "--- $(DEMO_DIR)/mail/!2424232.cnm ---"
	@tr -d '\r' < '$(DEMO_DIR)/mail/!2424232.cnm'
	@echo "--- left in $(DEMO_DIR): $$(cd $(DEMO_DIR) && ls -A)"
	@tr -d '\r' < examples/garden-digest.txt > $(DEMO_DIR)/garden-digest.txt
	@echo
	@echo '$$ kivelton-filter -c < garden-digest.txt > garden-digest.mime    # the example with LF line ends'
	@cd $(DEMO_DIR) && $(CURDIR)/$(BUILD)/kivelton-filter -c < garden-digest.txt > garden-digest.mime
	@echo "--- the first 37 lines of $(DEMO_DIR)/garden-digest.mime ---"
	@head -n 37 $(DEMO_DIR)/garden-digest.mime

# Speed and memory against plain block copies (and formail -ds when
# installed), on a generated digest of 100,000 messages; the goals are
# listed at the end with their figures.
bench: build
	$(CXX) -O2 -std=c++20 -Wall -Wextra -o $(BUILD)/block_copy bench/block_copy.cc
	$(CXX) -O2 -std=c++20 -Wall -Wextra -o $(BUILD)/tiny_bound bench/tiny_bound.cc
	$(CXX) -O2 -std=c++20 -Wall -Wextra -o $(BUILD)/measure bench/measure.cc
	$(CC) -O2 -Wall -Wextra -shared -fPIC -o $(BUILD)/memory_io.so bench/memory_io.c -ldl
	$(CC) -O2 -Wall -Wextra -shared -fPIC -o $(BUILD)/call_time.so bench/call_time.c -ldl
	python3 bench/run_bench.py $(BUILD)/kivelton $(BUILD)/block_copy $(BUILD)/measure \
	  $(BUILD)/memory_io.so

# `make install PREFIX=DIR` (default /usr/local; DESTDIR is honoured too),
# with the program stripped. A refused write gets a hint at the two ways.
# `make uninstall PREFIX=DIR` removes what it installed there, and the
# directories it made, from its manifest in $(BUILD)/install-manifests/.
install: build
	@sh tools/install.sh install '$(BUILD)' '$(PREFIX)' '$(DESTDIR)'

uninstall:
	@sh tools/install.sh uninstall '$(BUILD)' '$(PREFIX)' '$(DESTDIR)'

# The Debian package, left in $(BUILD)/.
package: build
	cd $(BUILD) && cpack --config CPackConfig.cmake

# The Windows programs, cross-compiled with mingw-w64: $(WIN_BUILD)/kivelton.exe
# and $(WIN_BUILD)/kivelton-filter.exe.
WIN_BUILD ?= build-win
windows:
	@sh tools/install-deps.sh windows
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DKIVELTON_WERROR=$(WERROR)
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The Windows archive $(WIN_BUILD)/kivelton-2.4-win64.zip: the two programs
# stripped, README.txt and the manual pages as text with CR LF line ends.
windows-zip: windows
	cd $(WIN_BUILD) && cpack --config CPackConfig.cmake

# The archive's texts, then the black-box tests against kivelton.exe and
# kivelton-filter.exe of the archive under wine, unpacked into a fresh wine
# prefix of their own in a folder with a blank in its name, without a
# display: all tests but those of the POSIX installation, of the POSIX
# terminal and of the Unix mail programs.
WIN_TESTS ?= $(filter-out test_install test_terminal test_mail_systems, \
  $(basename $(notdir $(wildcard tests/blackbox/test_*.py))))
WIN_ZIP = $(WIN_BUILD)/kivelton-2.4-win64.zip
WIN_PROGRAMS = $(CURDIR)/$(WIN_BUILD)/wineprefix/drive_c/Program Files/KIVELTON
WINE_ENV = WINEPREFIX='$(CURDIR)/$(WIN_BUILD)/wineprefix' WINEDEBUG=-all DISPLAY= \
  WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
check-windows:
	@sh tools/install-deps.sh check-windows
	@$(MAKE) --no-print-directory windows-zip
	@cd tests/windows && KIVELTON_ZIP='$(CURDIR)/$(WIN_ZIP)' PYTHONDONTWRITEBYTECODE=1 \
	  python3 -m unittest test_archive
	@echo "Setting up a fresh wine prefix in $(WIN_BUILD)/wineprefix"
	@$(WINE_ENV) wineserver -k </dev/null >/dev/null 2>&1; rm -rf '$(WIN_BUILD)/wineprefix'
	@$(WINE_ENV) wineboot -i >/dev/null 2>&1 </dev/null; $(WINE_ENV) wineserver -w; \
	  test -f '$(WIN_BUILD)/wineprefix/system.reg'
	@mkdir -p '$(WIN_PROGRAMS)' && cd '$(WIN_PROGRAMS)' && \
	  cmake -E tar xf '$(CURDIR)/$(WIN_ZIP)' kivelton.exe kivelton-filter.exe
	@# The system's background programs start with the first program that
	@# runs; started by a test, they would hold its output pipe open.
	@$(WINE_ENV) wineserver -p </dev/null >/dev/null 2>&1 || true
	@$(WINE_ENV) wine '$(WIN_PROGRAMS)/kivelton.exe' </dev/null >/dev/null 2>&1
	@cd tests/blackbox && $(WINE_ENV) KIVELTON='$(WIN_PROGRAMS)/kivelton.exe' \
	  KIVELTON_FILTER='$(WIN_PROGRAMS)/kivelton-filter.exe' KIVELTON_RUNNER=wine \
	  KIVELTON_SOURCE='$(CURDIR)' PYTHONDONTWRITEBYTECODE=1 \
	  python3 -m unittest $(WIN_TESTS); status=$$?; \
	  $(WINE_ENV) wineserver -k </dev/null >/dev/null 2>&1; exit $$status

# The README's two commands on a bare Debian root made with debootstrap,
# with only git and make added: needs root and the Debian archive. The
# clean root is kept as a tarball in $(FRESH_CACHE) for the next run.
FRESH_CACHE ?= /var/cache/kivelton-check-fresh
check-fresh: deps
	@FRESH_CACHE='$(FRESH_CACHE)' sh tools/check-fresh.sh

# The sources as the pinned clang-format formats them: `make format`
# formats them, `make check-format` fails where one is not.
check-format:
	@sh tools/install-deps.sh check-format
	@sh tools/format.sh --check

format:
	@sh tools/install-deps.sh format
	@sh tools/format.sh

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD) $(WIN_BUILD)
