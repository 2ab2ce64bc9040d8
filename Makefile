# make run   - install what is missing, build, build the demo game and run it
# make test  - install what is missing, build with sanitizers and run every test; the game
#              tests run again on the shipped runner (the runner `make build` makes)
# make bench - the benchmarks, in an optimised build, with their comparisons
# make check T=<regex> - build what the matching tests need and run them (each case an entry)
# make fuzz [T=<regex>] [FUZZ_TIME=<seconds>] - fuzz every target at length

JOBS      ?= $(shell nproc)
GENERATOR := -G Ninja

.PHONY: all deps build run test check fuzz bench clean

all: build

deps:
	@scripts/install-deps

# The shipped configuration: `make build` and the shipped runner `make test` plays.
RELEASE_CONFIG := cmake -S . -B build/release $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWF_TESTS=OFF

build: deps
	$(RELEASE_CONFIG)
	cmake --build build/release -j $(JOBS)
	@scripts/build-demo build/release

run: build
	cd build/release && ./runner -game data.win

TEST_CONFIG := cmake -S . -B build/test $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DWF_SANITIZE=ON -DWF_FUZZ=ON

test: deps
	$(TEST_CONFIG)
	cmake --build build/test -j $(JOBS)
	$(RELEASE_CONFIG)
	cmake --build build/release -j $(JOBS) --target runner
	@# A copy in a folder of its own: a data.win that `make build` left beside
	@# the runner would be the default game and change what -debug does.
	mkdir -p build/shipped && cp build/release/runner build/shipped/runner
	cd build/test && WF_TEST_SHIPPED_RUNNER=$(CURDIR)/build/shipped/runner \
	    ctest --output-on-failure -j $(JOBS) --timeout 600

# The tests whose names match T, with only the programs they need built.
check: deps
	@test -n "$(T)" || { echo "usage: make check T=<test name regex>"; exit 2; }
	$(TEST_CONFIG) >/dev/null
	@scripts/check-targets build/test '$(T)' | xargs -r cmake --build build/test -j $(JOBS) --target
	cd build/test && WF_TEST_EACH_CASE=1 ctest --output-on-failure -j $(JOBS) --timeout 600 -R '$(T)'

fuzz: deps
	$(TEST_CONFIG) >/dev/null
	cmake --build build/test -j $(JOBS) --target $$(cd build/test && ninja -t targets all | grep -o '^fuzz_[a-z_0-9]*' | sort -u)
	scripts/fuzz build/test '$(or $(T),.)'

bench: deps
	@scripts/install-deps --bench
	cmake -S . -B build/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DWF_TESTS=OFF -DWF_BENCH=ON -DWF_WERROR=OFF
	cmake --build build/bench -j $(JOBS)
	@scripts/run-bench build/bench

clean:
	rm -rf build
