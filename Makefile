# The two everyday commands: `make run` starts Kavoren, `make test` runs every test.
# Both install missing packages first (scripts/setup), then configure and build.
BUILD      ?= build
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

# Where `make install` puts the program; DESTDIR (empty) is put before every path, for packages.
PREFIX     ?= /usr/local

.PHONY: all setup configure build run test bench screenshots fuzz install uninstall clean

all: build

setup:
	@bash scripts/setup

$(BUILD)/CMakeCache.txt: | setup
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)

configure: setup
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

# With a desktop session the main window; without one the main job headless: a backup of the
# default profile into the default backup folder.
run: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then $(BUILD)/bin/kavoren; \
	else echo "No display: backing up the default Thunderbird profile with kvb"; $(BUILD)/bin/kvb backup; fi

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@if [ -x bench/run ]; then bench/run $(BUILD); else echo "no benchmarks yet"; fi

# Pictures of every window page under Xvfb, for a person to look at: at the default font, at 1.5
# times, on a dark desktop and at twice the pixels (docs/screenshots/default/, large/, dark/ and
# hidpi/).
screenshots: build
	bash scripts/screenshots $(BUILD)

# The readers of outside data under libFuzzer, a minute each (FUZZ_SECONDS), in a clang build
# with the address and undefined-behaviour sanitizers of its own (build-fuzz).
FUZZ_SECONDS ?= 60
fuzz: setup
	cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	  -DKAVOREN_FUZZ=ON -DKAVOREN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build-fuzz -j $(JOBS) --target $$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$$//')
	bash scripts/fuzz build-fuzz $(FUZZ_SECONDS)

# The programs, help pages, launcher, icons, AppStream metadata, MIME types, the manual page and
# the bash completion of kvb. `make uninstall` removes every file the last install wrote.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall:
	@if [ ! -f $(BUILD)/install_manifest.txt ]; then echo "nothing installed from $(BUILD)"; exit 1; fi
	xargs -d '\n' rm -fv < $(BUILD)/install_manifest.txt
	-rmdir --ignore-fail-on-non-empty "$(DESTDIR)$(PREFIX)/share/kavoren/Help" "$(DESTDIR)$(PREFIX)/share/kavoren"
	@if [ -z "$(DESTDIR)" ]; then \
	  ! command -v update-mime-database >/dev/null || update-mime-database "$(PREFIX)/share/mime"; \
	  ! command -v update-desktop-database >/dev/null || update-desktop-database -q "$(PREFIX)/share/applications"; \
	fi

clean:
	rm -rf $(BUILD)
