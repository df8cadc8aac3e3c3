# Zelph Installer: build, test and demo from a fresh Debian machine (run as root to install
# what is missing).
BUILD ?= build
JOBS ?= $(shell nproc)
PACKAGES = cmake make g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 nsis bc \
           googletest xvfb x11-utils imagemagick python3 procps \
           dpkg-dev zstd osslsigncode openssl python3-yaml python3-jsonschema liblnk-utils locales \
           fonts-wqy-microhei fonts-dejavu-core time unicode-data faketime $(BUILDER_PACKAGES)
# What building the builder alone needs (make builder): no Wine.
BUILDER_PACKAGES = cmake make g++ g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 python3 \
                   pkg-config nettle-dev unicode-data unifont googletest dpkg-dev zstd
PREFIX ?= /usr/local
# The locales Wine is started with in the tests: of names in every script (a Western and a
# Japanese system code page, 1252 and 932), and of the windows in every language they speak.
LOCALES = en_US ja_JP de_DE fr_FR es_ES it_IT pt_BR nl_NL pl_PL cs_CZ ru_RU uk_UA tr_TR zh_CN zh_TW \
          ko_KR ar_SA he_IL

.PHONY: build builder install test demo bench fuzz clean deps builder-deps

# The Windows programs, their tests, and the native builder installed under $(BUILD)/native/prefix
# as a vendor installs it.
build: deps $(BUILD)/.configured $(BUILD)/native/.configured
	cmake --build $(BUILD) -j $(JOBS)
	$(MAKE) --no-print-directory native

$(BUILD)/.configured:
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
	@touch $@

# makemedium, built by the host's compiler, with the Setup.exe it puts on every medium.
$(BUILD)/native/.configured:
	cmake -S . -B $(BUILD)/native -DZELPH_SETUP_PROGRAM=$(abspath $(BUILD))/Setup.exe
	@touch $@

.PHONY: native
native: $(BUILD)/native/.configured
	cmake --build $(BUILD)/native -j $(JOBS)
	cmake --install $(BUILD)/native --prefix $(abspath $(BUILD))/native/prefix >/dev/null

# The builder alone, for a vendor's build machine: Setup.exe and makemedium, without Wine.
builder: builder-deps $(BUILD)/.configured $(BUILD)/native/.configured
	cmake --build $(BUILD) -j $(JOBS) --target Setup
	$(MAKE) --no-print-directory native

install: builder
	cmake --install $(BUILD)/native --prefix $(PREFIX)

builder-deps:
	@missing=$$(for p in $(BUILDER_PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j 2

demo: build
	tools/demo/demo $(BUILD)

clean:
	rm -rf $(BUILD)

# Installs only what is missing; the package lists are fetched once, on first need.
deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing >/dev/null; \
	fi
	@for l in $(LOCALES); do \
	  locale -a | grep -qx "$$l.utf8" || localedef -i $$l -f UTF-8 $$l.UTF-8; \
	done

# A few hundred crafted one-file setups through /CHECK and an installation; prints what it found.
FUZZ_CASES ?= 300
fuzz: build
	tools/wine/wine-test $(BUILD)/tools/fuzz_driver.exe $(FUZZ_CASES) $(FUZZ_SEED)

# About 15 minutes; LONG=1 adds the 20,000-file shape and the one-file setup of 4,000 small files.
bench: build
	LONG=$(LONG) tools/bench/bench $(BUILD)
	LONG=$(LONG) tools/bench/bench-one-file $(BUILD)
