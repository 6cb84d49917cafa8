# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
WIN := build/win
NATIVE := build/native
BENCH := build/bench
# The mod set the main job runs: a folder of mod folders; ONLY= those to run (default: each
# with a mod.ini); SCRIPT= a play script file every run plays (hostsim.exe --script).
MODS ?= dist
ONLY ?=

HOSTSIM = tools/with-wine.sh wine $(WIN)/bin/hostsim.exe
# A new build folder is made for Ninja, which compiles a library's objects while the libraries
# it links are still being built; a folder made before keeps the generator it was made with.
GENERATOR = $(if $(wildcard $(1)/CMakeCache.txt),,-G Ninja)

.PHONY: run test release bench bootstrap build build-mods build-native clean expected-report compare new-mod

# The recipe ends with the main job's own status (hostsim.exe --help lists them). When it is
# not 0, make prints its own last line, "make: *** [Makefile:NN: run] Error N" with that
# status as N, and make itself exits with 2 (README.md quotes both lines; tests/tools).
run: build-mods
	@status=0; $(HOSTSIM) "$(MODS)" --out build/report $(if $(SCRIPT),--script "$(SCRIPT)") $(ONLY) || status=$$?; \
	[ $$status = 0 ] || echo "make run: the main job exited with status $$status (see the summary above)"; exit $$status

# Renews the report that `make test` compares the main job's output with (made from the mods
# as built, not from dist/), and shows the change.
EXPECTED := tests/report/expected_report.txt
expected-report: build-mods
	$(HOSTSIM) $(WIN)/stage --out build/expected-report >/dev/null
	cp build/expected-report/report.txt $(EXPECTED)
	git --no-pager diff --stat -- $(EXPECTED)
	git --no-pager diff -- $(EXPECTED)

# What the host sees differently from two builds of the mods:
# make compare A=OTHER_MODS [B=MODS] [ONLY='kestrun velmorb'].
B ?= $(MODS)
compare: build-mods
	@test -n "$(A)" || { echo "usage: make compare A=OTHER_MODS [B=MODS] [ONLY='kestrun velmorb']"; exit 2; }
	$(HOSTSIM) --compare "$(A)" "$(B)" $(ONLY)

# Both suites run, even when the first fails; the last line counts both ("make test: N passed,
# M failed"). When any failed, make's own line "make: *** [Makefile:NN: test] Error 1" follows.
test: build build-native
	tools/test-all.sh $(JOBS) $(WIN) $(NATIVE)

# One archive per mod, its symbols archive, the modder's kit and SHA256SUMS in build/release/.
release: build
	@git diff --quiet HEAD 2>/dev/null || echo "release: uncommitted changes are built in, stamped with the last commit's time"
	python3 tools/release/make_archives.py $(WIN) build/release

# A new mod folder from the template (tools/new-mod/template/); the build finds it by itself.
new-mod:
	@python3 tools/new-mod/new_mod.py "$(NAME)" .

bootstrap:
	tools/bootstrap.sh

# What make run runs and nothing else: the mods with their tools, hostsim.exe and its data
# module. The test programs come with build.
build-mods: bootstrap
	cmake -S . -B $(WIN) $(call GENERATOR,$(WIN)) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	@# The Wine prefix the run needs (made once, in some 10 s) is made while the build compiles.
	tools/with-wine.sh true & cmake --build $(WIN) -j$(JOBS) --target mods_and_host; status=$$?; wait; exit $$status

build: build-mods
	cmake --build $(WIN) -j$(JOBS)

build-native: bootstrap
	CC=clang CXX=clang++ cmake -S . -B $(NATIVE) $(call GENERATOR,$(NATIVE)) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON >/dev/null
	cmake --build $(NATIVE) -j$(JOBS)

# Benchmarks: the Windows build, and a native build without sanitizers for figures.
bench: build
	CC=clang CXX=clang++ cmake -S . -B $(BENCH) $(call GENERATOR,$(BENCH)) -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF >/dev/null
	cmake --build $(BENCH) -j$(JOBS) --target landtable_bench
	bench/run.sh

# dist/ keeps what a modder put there or changed: only the build's own files go.
clean:
	python3 tools/release/lay_out_dist.py --clean dist
	rm -rf build
