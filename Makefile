# SPDX-License-Identifier: MIT
# Thin wrapper around CMake. `make run` and `make test` install what is missing first.
JOBS ?= $(shell nproc)
RELEASE := build/release
TEST := build/test
CHECK := build/check
EXPENSIVE := build/expensive
TSAN := build/tsan

.PHONY: deps run test check check-expensive tsan bench package format clean slurm-check

deps:
	./scripts/install-deps.sh

run: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DQRV_WERROR=OFF
	cmake --build $(RELEASE) -j $(JOBS) --target quorvex quorvex-cli
	./$(RELEASE)/ui/quorvex

test: deps
	cmake -S . -B $(TEST) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_WERROR=ON
	cmake --build $(TEST) -j $(JOBS)
	cd $(TEST) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

check: deps
	cmake -S . -B $(CHECK) -DCMAKE_BUILD_TYPE=Debug -DQRV_WERROR=ON -DQRV_SANITIZE=address,undefined
	cmake --build $(CHECK) -j $(JOBS)
	cd $(CHECK) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The engine's whole-box invariant checks at every step (engine/checks.h): the layers' own
# tests, in Debug without sanitizers (the command-line scripts would take many minutes).
check-expensive: deps
	cmake -S . -B $(EXPENSIVE) -DCMAKE_BUILD_TYPE=Debug -DQRV_WERROR=ON -DQRV_BUILD_UI=OFF -DQRV_EXPENSIVE_CHECKS=ON
	cmake --build $(EXPENSIVE) -j $(JOBS)
	cd $(EXPENSIVE) && ctest --output-on-failure -j $(JOBS) -R '^(engine|sat|files|control|ships)$$'

tsan: deps
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQRV_WERROR=ON -DQRV_SANITIZE=thread
	cmake --build $(TSAN) -j $(JOBS)
	cd $(TSAN) && QT_QPA_PLATFORM=offscreen TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/tests/ui/qt-tsan.supp" ctest --output-on-failure -L threads

bench: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DQRV_WERROR=OFF
	cmake --build $(RELEASE) -j $(JOBS) --target quorvex-cli
	./bench/run_bench.sh $(RELEASE)/cli/quorvex-cli $(RELEASE)/bench-results.csv
	./bench/run_parallel_bench.sh $(RELEASE)/cli/quorvex-cli $(RELEASE)/parallel-bench.csv
	./bench/run_commit_bench.sh $(RELEASE)/cli/quorvex-cli $(RELEASE)/commit-bench.csv
	./bench/run_rounds_bench.sh $(RELEASE)/cli/quorvex-cli $(RELEASE)/rounds-bench.csv
	./bench/run_engines_bench.sh $(RELEASE)/cli/quorvex-cli $(RELEASE)/engines-bench.csv
	./bench/run_ships_bench.sh $(RELEASE)/cli/quorvex-cli $(RELEASE)/ships-bench.csv
	if grep -q '^QRV_BUILD_PYTHON:BOOL=ON' $(RELEASE)/CMakeCache.txt; then \
	    cmake --build $(RELEASE) -j $(JOBS) --target quorvex_python && \
	    ./bench/run_python_bench.sh $(RELEASE)/cli/quorvex-cli $(RELEASE)/python-package $(RELEASE)/python-bench.csv; \
	fi

# The README's Slurm recipe on a one-node Slurm cluster started and stopped by the script (root).
slurm-check:
	./scripts/install-deps.sh slurm
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DQRV_WERROR=OFF
	cmake --build $(RELEASE) -j $(JOBS) --target quorvex-cli
	./scripts/slurm-check.sh $(RELEASE)/cli/quorvex-cli $(RELEASE)/slurm-check

# A Debian package of both programs in build/release (dpkg-shlibdeps names the libraries needed).
package: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DQRV_WERROR=OFF
	cmake --build $(RELEASE) -j $(JOBS)
	cd $(RELEASE) && cpack -G DEB

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
