# One-line entry points: `make test`, `make run` and `make bench` (see README.md).
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := true

.PHONY: setup test build-tests bench run install clean

setup:
	bash tools/setup.sh

build-tests: setup
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELMU_SANITIZE=ON -DKELMU_WERROR=ON
	cmake --build build -j $(JOBS)

test: build-tests
	bash tools/run-tests.sh build

# The program, built without sanitizers in its own folder, then started.
run: setup
	cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMU_BUILD_TESTS=OFF
	cmake --build build-run -j $(JOBS) --target kelmu
	./build-run/kelmu

# The program and its desktop entry (it opens ".sg2" and ".gse" files) under PREFIX; for one user
# only: make install PREFIX=~/.local
PREFIX ?= /usr/local
install: setup
	cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMU_BUILD_TESTS=OFF
	cmake --build build-run -j $(JOBS) --target kelmu
	cmake --install build-run --prefix $(PREFIX)

bench: setup
	cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELMU_BUILD_BENCH=ON -DKELMU_BUILD_TESTS=OFF
	cmake --build build-release -j $(JOBS)
	@for b in $(if $(BENCHES),$(addprefix bench_,$(BENCHES)),$$(cat build-release/bench_list.txt)); do \
		echo "== $$b"; ./build-release/bench/$$b || exit 1; done

clean:
	rm -rf build build-release build-run
