# The two set-up commands: `make demo` and `make check`. Each installs what
# a fresh Debian machine lacks (with apt-get when run as root).
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR ?= $(BUILD)/demo
PREFIX ?= /usr/local

.PHONY: all deps build check demo install package clean bench windows check-windows

all: build

deps:
	@sh tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@rm -rf $(DEMO_DIR) && mkdir -p $(DEMO_DIR)/mail
	@cp examples/garden-digest.txt $(DEMO_DIR)/32424232.tmp
	@echo '$$ kivelton mail 32424232.tmp /check'
	@cd $(DEMO_DIR) && $(CURDIR)/$(BUILD)/kivelton mail 32424232.tmp /check < /dev/null | tr -d '\r'
	@echo
	@echo "--- $(DEMO_DIR)/mail/!2424232.cnm ---"
	@tr -d '\r' < '$(DEMO_DIR)/mail/!2424232.cnm'
	@echo "--- left in $(DEMO_DIR): $$(cd $(DEMO_DIR) && ls -A)"

# Speed and memory against a plain 512-byte copy (and formail -ds when
# installed), on a generated digest of 100,000 messages.
bench: build
	$(CXX) -O2 -std=c++20 -Wall -Wextra -o $(BUILD)/block_copy bench/block_copy.cc
	$(CXX) -O2 -std=c++20 -Wall -Wextra -o $(BUILD)/measure bench/measure.cc
	python3 bench/run_bench.py $(BUILD)/kivelton $(BUILD)/block_copy $(BUILD)/measure

# `make install PREFIX=DIR` (default /usr/local; DESTDIR is honoured too).
install: build
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'

# The Debian package, left in $(BUILD)/.
package: build
	cd $(BUILD) && cpack --config CPackConfig.cmake

# The Windows program, cross-compiled with mingw-w64: $(WIN_BUILD)/kivelton.exe.
WIN_BUILD ?= build-win
windows:
	@sh tools/install-windows-deps.sh build
	cmake -S . -B $(WIN_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF
	cmake --build $(WIN_BUILD) -j $(JOBS)

# The black-box tests against kivelton.exe under wine, in a wine prefix of
# its own, without a display: all but those of the POSIX installation and
# of the POSIX terminal.
WIN_TESTS ?= $(filter-out test_install test_terminal, \
  $(basename $(notdir $(wildcard tests/blackbox/test_*.py))))
WINE_ENV = WINEPREFIX='$(CURDIR)/$(WIN_BUILD)/wineprefix' WINEDEBUG=-all DISPLAY= \
  WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
check-windows:
	@sh tools/install-windows-deps.sh test
	@$(MAKE) --no-print-directory windows
	@test -f '$(WIN_BUILD)/wineprefix/system.reg' || \
	  { echo "Setting up the wine prefix $(WIN_BUILD)/wineprefix"; \
	    $(WINE_ENV) wineboot -i >/dev/null 2>&1 </dev/null; \
	    $(WINE_ENV) wineserver -w; \
	    test -f '$(WIN_BUILD)/wineprefix/system.reg'; }
	@# The system's background programs start with the first program that
	@# runs; started by a test, they would hold its output pipe open.
	@$(WINE_ENV) wineserver -p </dev/null >/dev/null 2>&1 || true
	@$(WINE_ENV) wine '$(WIN_BUILD)/kivelton.exe' </dev/null >/dev/null 2>&1
	@cd tests/blackbox && $(WINE_ENV) KIVELTON='$(CURDIR)/$(WIN_BUILD)/kivelton.exe' \
	  KIVELTON_RUNNER=wine KIVELTON_SOURCE='$(CURDIR)' PYTHONDONTWRITEBYTECODE=1 \
	  python3 -m unittest $(WIN_TESTS); status=$$?; \
	  $(WINE_ENV) wineserver -k </dev/null >/dev/null 2>&1; exit $$status

clean:
	rm -rf $(BUILD)
