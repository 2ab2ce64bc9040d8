# make run   - install what is missing, build, build the demo game and run it
# make test  - install what is missing, build with sanitizers and run every test
# make bench - the benchmarks, in an optimised build, with their comparisons

JOBS      ?= $(shell nproc)
GENERATOR := -G Ninja

.PHONY: all deps build run test bench clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B build/release $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWF_TESTS=OFF
	cmake --build build/release -j $(JOBS)
	@scripts/build-demo build/release

run: build
	cd build/release && ./runner -game data.win

test: deps
	cmake -S . -B build/test $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	    -DWF_SANITIZE=ON -DWF_FUZZ=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS) --timeout 600

bench: deps
	cmake -S . -B build/bench $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DWF_TESTS=OFF -DWF_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	@scripts/run-bench build/bench

clean:
	rm -rf build
