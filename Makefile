# The commands a newcomer needs: `make run` and `make test`. Both install what is missing first.
SAN ?= 0
JOBS ?= $(shell nproc)
ifeq ($(SAN),1)
BUILD_DIR ?= build-san
CMAKE_FLAGS += -DKORV_SAN=ON -DCMAKE_BUILD_TYPE=Debug
else
BUILD_DIR ?= build
endif
# ccache, when installed, keeps object files between builds and between checkouts.
ifneq ($(shell command -v ccache 2>/dev/null),)
CMAKE_FLAGS += -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache
endif
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)
# Tests that open a window or a GL context run under a virtual display when there is none.
XVFB := $(shell [ -n "$$DISPLAY" ] || echo xvfb-run -a -s \"-screen 0 1280x1024x24\")

.PHONY: all deps configure compile data build test bench random-player run run-channel run-channel-guest stub run-stub fuzz fuzz-build tsan clean \
  random-player-channel

all: build

deps:
	@pkgs=$$(grep -v '^\s*#' .ci/packages.txt); \
	have=" $$(dpkg-query -W -f='$${Status} $${Package}\n' $$pkgs 2>/dev/null | sed -n 's/^install ok installed //p' | tr '\n' ' ')"; \
	missing=""; \
	for p in $$pkgs; do case "$$have" in *" $$p "*) ;; *) missing="$$missing $$p";; esac; done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -qq && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $$missing; \
	fi

configure: deps
	@[ -f $(BUILD_DIR)/build.ninja ] || cmake -S . -B $(BUILD_DIR) -G Ninja $(CMAKE_FLAGS)

compile: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Demo data: data-src/data gives the texts, mkdemo adds the binary files (the template models
# after the def files), fspack packs the tree into run/data/system.fs; data-src/loose goes beside
# it unpacked. data-src/channel gives the channel server's seed.
STAGING := $(BUILD_DIR)/staging
RUN_DIR := $(BUILD_DIR)/run
data: compile
	rm -rf $(STAGING) && mkdir -p $(STAGING) $(RUN_DIR)/data
	cp -R data-src/data $(STAGING)/
	$(BUILD_DIR)/tools/mkdemo $(STAGING)
	# The channel client's member icons go beside the client, not into the game's archive.
	mkdir -p $(BUILD_DIR)/channel && mv $(STAGING)/channel/*.bmp $(BUILD_DIR)/channel/ && rmdir $(STAGING)/channel
	[ ! -d data-src/loose ] || cp -R data-src/loose/. $(RUN_DIR)/
	# The archive leaves out "*.work" directories (the editor's working sets): they stay loose.
	cd $(STAGING) && find data -type d -name '*.work' -prune -exec cp -R --parents {} $(abspath $(RUN_DIR)) \;
	# Map descriptions are read from the disk, never from the archive (a map gone from the set goes
	# from the program folder too).
	rm -rf $(RUN_DIR)/data/map_desc && cp -R $(STAGING)/data/map_desc $(RUN_DIR)/data/
	# So are the slideshow's pictures.
	rm -rf $(RUN_DIR)/data/slideshow && cp -R $(STAGING)/data/slideshow $(RUN_DIR)/data/
	$(BUILD_DIR)/tools/fspack pack $(RUN_DIR)/data/system.fs $(STAGING)
	# The local channel server's seed: data-src/channel with the demo passwords made into hashes.
	$(BUILD_DIR)/tools/hwgcsrv --make-seed data-src/channel/server-seed.ini data-src/channel/demo-logins.txt \
	  $(BUILD_DIR)/channel/server-seed.ini

build: compile data

# `make test` runs its stages one after the other and ends with the time each took (also when one
# fails). The benchmarks (compiled, not run, so that they keep up with the code) and the fuzz tree
# build at the lowest priority while the tests run, on the cores that the tests' long tail leaves
# idle; the "fuzz+bench" stage is what is left of that build when the tests end.
# The fuzz harnesses share one minute: each runs over its seeds and a few seconds of new inputs,
# from a fixed random seed so that a failure here can be replayed anywhere.
FUZZ_TEST_SECONDS ?= all:60
FUZZ_TEST_SEED ?= 1
STAGE_TIMES = $(BUILD_DIR)/stage-times
SIDE_BUILD = $(BUILD_DIR)/side-build
# Benchmarks under the sanitizers would measure nothing, and their programs took 9.7 GB of disk
# there: the sanitizer build leaves them to the normal one.
ifeq ($(SAN),1)
SIDE_BENCHES = true
else
SIDE_BENCHES = cmake --build $(BUILD_DIR) -j $(JOBS) --target benches
endif
# $(call stage,NAME,COMMAND): runs COMMAND and notes its time and the load average at its end in
# STAGE_TIMES; a failure prints the list so far.
stage = start=$$(date +%s); ( $(2) ); rc=$$?; \
  printf '%s\t%d\t%s\n' '$(1)' $$(( $$(date +%s) - start )) "$$(cut -d' ' -f1 /proc/loadavg)" >> $(STAGE_TIMES); \
  [ $$rc = 0 ] || { echo "Stage times (failed in $(1)):"; $(print_stages); exit $$rc; }
print_stages = awk -F'\t' '{ t += $$2; printf "  %-11s %3d min %02d s   load %s\n", $$1, $$2 / 60, $$2 % 60, $$3 } \
  END { printf "  %-11s %3d min %02d s\n", "total", t / 60, t % 60 }' $(STAGE_TIMES)
test: deps
	@mkdir -p $(BUILD_DIR) && rm -f $(STAGE_TIMES)
	@$(call stage,build,$(MAKE) --no-print-directory configure && cmake --build $(BUILD_DIR) -j $(JOBS) --target all)
	@$(call stage,demo data,$(MAKE) --no-print-directory data)
	@rm -f $(SIDE_BUILD).rc; setsid sh -c 'nice -n 19 sh -c "$(SIDE_BENCHES) && \
	  $(MAKE) --no-print-directory fuzz-build" > $(SIDE_BUILD).log 2>&1; echo $$? > $(SIDE_BUILD).rc' & echo $$! > $(SIDE_BUILD).pid
	@$(call stage,tests,cd $(BUILD_DIR) && SDL_AUDIODRIVER=dummy KORVANE_NET_LOOPBACK_ONLY=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  $(XVFB) ctest --output-on-failure -j $(JOBS) || { kill -- -$$(cat $(CURDIR)/$(SIDE_BUILD).pid) 2>/dev/null; \
	  $(CURDIR)/tests/failure-summary.sh $(abspath $(BUILD_DIR)); exit 1; })
	@$(call stage,fuzz+bench,while [ ! -f $(SIDE_BUILD).rc ]; do sleep 1; done; \
	  [ "$$(cat $(SIDE_BUILD).rc)" = 0 ] || { tail -n 60 $(SIDE_BUILD).log; echo "the benchmarks' and fuzz tree's build failed: $(SIDE_BUILD).log"; exit 1; })
	@$(call stage,fuzz run,FUZZ_SEED=$(FUZZ_TEST_SEED) tests/fuzz/run.sh $(FUZZ_DIR) $(FUZZ_TEST_SECONDS) $(JOBS) $(RUN_DIR))
	@echo "Stage times ($(JOBS) jobs on $$(nproc) cores):"; $(print_stages)

# The random player for longer: the game driven by random input from SEED for SECONDS (on the
# sanitizer build with SAN=1). REPLAY=<input log> replays a run's log instead, SHRINK=<input log>
# looks for its shortest part that still fails. A failure leaves its record under
# $(BUILD_DIR)/test-output/random-player/.
# (The channel client's player below runs 600 s unless SECONDS is given.)
SECONDS_GIVEN := $(filter command line environment,$(origin SECONDS))
SECONDS ?= 3600
SEED ?= 1
RANDOM_PLAYER_RUN = cd $(BUILD_DIR) && SDL_AUDIODRIVER=dummy KORVANE_NET_LOOPBACK_ONLY=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp $(XVFB) tests/random_player
random-player: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target random_player korvc
	@[ -f $(RUN_DIR)/data/system.fs ] || $(MAKE) --no-print-directory data
ifneq ($(REPLAY),)
	$(RANDOM_PLAYER_RUN) --replay $(abspath $(REPLAY))
else ifneq ($(SHRINK),)
	$(RANDOM_PLAYER_RUN) --shrink $(abspath $(SHRINK))
else
	$(RANDOM_PLAYER_RUN) --seed $(SEED) --seconds $(SECONDS)
endif

# Every program runs; one that fails (a benchmark of it reported an error, or it crashed) fails the
# target, named at the end.
bench: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benches
	@failed=""; for b in $(BUILD_DIR)/bench/bench_*; do echo "== $$b"; $$b || failed="$$failed $${b##*/}"; done; \
	  [ -z "$$failed" ] || { echo "benchmark programs that failed:$$failed"; exit 1; }

# The game in its program directory build/run (data/, save/, logs/, registry/). The first run shows
# the setup sheet; under a virtual display no one can see it, so it is answered with its defaults.
# Ctrl+C ends it. Network sessions stay on this machine: scans go to 127.0.0.1, and nothing is sent
# outside 127.0.0.0/8.
run: deps build
	cd $(RUN_DIR) && KORVANE_NET_LOOPBACK_ONLY=1 KORVANE_NET_SCAN=127.0.0.1 \
	  $(if $(XVFB),KORVANE_SETUP_DEFAULTS=1 SDL_AUDIODRIVER=dummy )$(XVFB) ./korvc

# The channel client on the demo channel against the local channel server (default ports 8000 and
# 8002; the demo logins are in data-src/channel/demo-logins.txt). Without a display it runs under Xvfb,
# logs in as alice and leaves build/channel/run-channel.png and run-channel.txt. A port in use ends it
# with the server's line.
run-channel: deps build
	tools/run-channel.sh $(BUILD_DIR)

# A second client on the server of `make run-channel` (started first, in another terminal), as another
# player with its own address, profile and installed game (build/run-guest): host a game in one
# window, join it in the other.
run-channel-guest: build
	tools/run-channel-guest.sh $(BUILD_DIR)

# The channel client's random player (make test runs it for 30 s from seed 1): SECONDS of random
# input from SEED on either build (SAN=1: the sanitizer build), or, with REPLAY=input.log, the replay
# of a run's input log. A failure leaves the input log, the logs and a picture under
# $(BUILD_DIR)/test-output/random-player/channel/ and prints the command that replays it.
random-player-channel: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target test_channelplayer
	cd $(BUILD_DIR) && KORVANE_RANDOM_SECONDS=$(if $(SECONDS_GIVEN),$(SECONDS),600) KORVANE_RANDOM_SEED=$(SEED) KORVANE_RANDOM_REPLAY=$(abspath $(REPLAY)) \
	  KORVANE_NET_LOOPBACK_ONLY=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  tests/test_channelplayer --gtest_filter='ChannelRandomPlayer.*'

# The installer with the demo payload (build/installer/stub: the channel's files of the build and
# data-src/installer/setup.inf packed by mkcab and appended by mkpayload).
stub: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target stub_demo

# The installer run into build/installer/root (its home, XDG folders and registry), never into the
# user's own. Without a display it runs under Xvfb, presses Install and answers the final message,
# whose text it prints.
run-stub: stub
	tools/run-stub.sh $(BUILD_DIR)

# The fuzz harnesses of tests/fuzz, built with clang in build-fuzz and run FUZZ_SECONDS each over
# the demo data's seeds; corpora stay in build-fuzz/corpus between runs, failing inputs go to
# build-fuzz/artifacts with the command that replays them.
FUZZ_DIR := build-fuzz
FUZZ_SECONDS ?= 60
fuzz-build: deps
	@[ -f $(FUZZ_DIR)/build.ninja ] || CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja \
	  $(filter -DCMAKE_%_LAUNCHER=%,$(CMAKE_FLAGS)) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORV_FUZZ=ON
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzzers

fuzz: build fuzz-build
	tests/fuzz/run.sh $(FUZZ_DIR) $(FUZZ_SECONDS) $(JOBS) $(RUN_DIR)

# The threads of the class library (client, server, jobs, locks), of the channel library and its
# server, and of the sound (mixer, timer, microphone, voice chat) under ThreadSanitizer, in
# build-tsan. The sound tests read the demo archive of the main build, made when it is missing.
TSAN_RUN := TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp
tsan: deps
	@[ -f build-tsan/build.ninja ] || cmake -S . -B build-tsan -G Ninja \
	  $(filter -DCMAKE_%_LAUNCHER=%,$(CMAKE_FLAGS)) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORV_TSAN=ON
	cmake --build build-tsan -j $(JOBS) --target test_tessera test_hwgc hwgcsrv test_sound
	$(TSAN_RUN) build-tsan/tests/test_tessera
	$(TSAN_RUN) build-tsan/tests/test_hwgc
	@[ -f $(RUN_DIR)/data/system.fs ] || $(MAKE) --no-print-directory data
	mkdir -p build-tsan/run/data && ln -sfn $(abspath $(RUN_DIR))/data/system.fs build-tsan/run/data/system.fs
	cd build-tsan/tests && SDL_AUDIODRIVER=dummy KORVANE_NET_LOOPBACK_ONLY=1 $(TSAN_RUN) $(XVFB) ./test_sound

clean:
	rm -rf build build-san build-tsan $(FUZZ_DIR)
