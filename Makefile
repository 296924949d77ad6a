# The two set-up commands: `make demo` and `make check`. Each installs what
# a fresh Debian machine lacks (with apt-get when run as root).
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_DIR ?= $(BUILD)/demo
PREFIX ?= /usr/local

.PHONY: all deps build check demo install package clean bench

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

clean:
	rm -rf $(BUILD)
