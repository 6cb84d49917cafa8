# The two commands of the README: `make run` and `make test`.
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
WIN := build/win
NATIVE := build/native
BENCH := build/bench

.PHONY: run test bench bootstrap build build-native clean expected-report compare

run: build
	tools/with-wine.sh wine $(WIN)/bin/hostsim.exe dist --out build/report

# Renews the report that `make test` compares the main job's output with, and shows the change.
EXPECTED := tests/report/expected_report.txt
expected-report: build
	tools/with-wine.sh wine $(WIN)/bin/hostsim.exe dist --out build/expected-report >/dev/null
	cp build/expected-report/report.txt $(EXPECTED)
	git --no-pager diff --stat -- $(EXPECTED)
	git --no-pager diff -- $(EXPECTED)

# What the host sees differently from two builds of the mods: make compare A=DIST_A [B=dist].
B ?= dist
compare: build
	@test -n "$(A)" || { echo "usage: make compare A=DIST_A [B=DIST_B] [MODS='kestrun velmorb']"; exit 2; }
	tools/with-wine.sh wine $(WIN)/bin/hostsim.exe --compare $(A) $(B) $(MODS)

test: build build-native
	tools/with-wine.sh ctest --test-dir $(WIN) -j$(JOBS) --output-on-failure
	ctest --test-dir $(NATIVE) -j$(JOBS) --output-on-failure

bootstrap:
	tools/bootstrap.sh

build: bootstrap
	cmake -S . -B $(WIN) -DCMAKE_TOOLCHAIN_FILE=cmake/i686-mingw.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(WIN) -j$(JOBS)

build-native: bootstrap
	CC=clang CXX=clang++ cmake -S . -B $(NATIVE) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANITIZE=ON >/dev/null
	cmake --build $(NATIVE) -j$(JOBS)

# Benchmarks: the Windows build, and a native build without sanitizers for figures.
bench: build
	CC=clang CXX=clang++ cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DSANITIZE=OFF >/dev/null
	cmake --build $(BENCH) -j$(JOBS) --target landtable_bench
	bench/run.sh

clean:
	rm -rf build dist
