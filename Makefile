# lumarel: the commands of the README. `make run` and `make test` are all a newcomer needs.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
WEB_BUILD  ?= build-web
WASM_BUILD ?= build-wasm
PORT       ?= 8080
PREFIX     ?= /usr/local
FUZZ_SECONDS ?= 60
FUZZ_LONG_SECONDS ?= 600
FUZZ_JOBS  ?= 1
JOBS       ?= $(shell nproc)
CTEST_ARGS ?= --output-on-failure -j $(JOBS)

.PHONY: all deps deps-bench deps-web build build-sanitize check check-sanitize test run samples \
        bench fuzz fuzz-long format format-check clean web serve web-bench web-screenshots install

all: build

deps:
	@scripts/install-deps.sh web

deps-web:
	@scripts/install-deps.sh web

deps-bench:
	@scripts/install-deps.sh bench

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

$(SAN_BUILD)/build.ninja:
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLUMAREL_SANITIZE=ON

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-sanitize: $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS)

# One run of the suite in the normal build, for quick iterations.
check: build
	ctest --test-dir $(BUILD) $(CTEST_ARGS)

# The suite under AddressSanitizer and UndefinedBehaviorSanitizer.
check-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SAN_BUILD) $(CTEST_ARGS)

test: deps
	$(MAKE) format-check
	$(MAKE) web
	$(MAKE) check
	$(MAKE) check-sanitize

run: deps build
	@if [ ! -x $(BUILD)/bin/lumarel ]; then \
	  echo "The viewer is not built yet (no $(BUILD)/bin/lumarel)."; exit 1; fi
	$(MAKE) samples
	cd $(BUILD)/samples && ../bin/lumarel app.lif

# The viewer and the tools into $(PREFIX)/bin, the Python module into
# $(PREFIX)/lib/python3.X/site-packages (make install PREFIX=$HOME/.local, say).
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The viewer's sample light fields (app.lif, app2.lif, app3.lif), made again only when
# lumarel-make was rebuilt: the stamp is newer than the binary otherwise.
SAMPLES_STAMP = $(BUILD)/samples/.made

samples: build
	@$(MAKE) --no-print-directory $(SAMPLES_STAMP)

$(SAMPLES_STAMP): $(BUILD)/bin/lumarel-make
	mkdir -p $(BUILD)/samples
	$(BUILD)/bin/lumarel-make samples $(BUILD)/samples
	touch $@

# Benchmarks, with the benchmark-only packages (FAISS, the peer of the vector quantiser).
# The draw and load benchmarks use the sample light fields (made first). A whole run starts
# with the performance table of every instruction-set level this CPU has and the thread
# scaling (BM_Table, BM_TableThreads); BENCH_ARGS passes options
# (BENCH_ARGS=--benchmark_filter=Table for the table alone), BENCH_CPUS=LIST pins the run
# with taskset.
bench: deps-bench
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	$(MAKE) --no-print-directory samples
	cmake --build $(BUILD) -j $(JOBS) --target lumarel-bench
	$(if $(BENCH_CPUS),taskset -c $(BENCH_CPUS)) $(BUILD)/bin/lumarel-bench $(BENCH_ARGS)

# Every fuzz target (clang's libFuzzer with the sanitizers) for FUZZ_SECONDS each;
# fails on any finding.
$(FUZZ_BUILD)/build.ninja:
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DLUMAREL_FUZZ=ON

fuzz: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Every fuzz target for FUZZ_LONG_SECONDS each (10 minutes) from the saved corpus, in
# FUZZ_JOBS processes; the inputs that add coverage are kept in fuzz/corpus/ (commit
# them). Fails on any finding, as make fuzz does.
fuzz-long: deps $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	FUZZ_JOBS=$(FUZZ_JOBS) fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_LONG_SECONDS) long

# The web viewer: the library and the viewer compiled with Emscripten twice (one thread;
# pthreads for cross-origin isolated pages), with the page and the samples, into the
# static site $(WEB_BUILD)/, the big files named after their contents (hash-site.mjs).
# emcc's JavaScript optimiser finds Debian's acorn only through NODE_PATH.
WEB_ENV = NODE_PATH=/usr/share/nodejs

$(WASM_BUILD)/st/build.ninja:
	$(WEB_ENV) emcmake cmake -S . -B $(WASM_BUILD)/st -G Ninja -DCMAKE_BUILD_TYPE=Release

$(WASM_BUILD)/mt/build.ninja:
	$(WEB_ENV) emcmake cmake -S . -B $(WASM_BUILD)/mt -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DLUMAREL_WEB_THREADS=ON

web: deps-web $(WASM_BUILD)/st/build.ninja $(WASM_BUILD)/mt/build.ninja
	$(MAKE) --no-print-directory samples
	$(WEB_ENV) cmake --build $(WASM_BUILD)/st -j $(JOBS)
	$(WEB_ENV) cmake --build $(WASM_BUILD)/mt -j $(JOBS)
	mkdir -p $(WEB_BUILD)/samples
	cp app/web/site/* $(WEB_BUILD)/
	cp $(WASM_BUILD)/st/bin/lumarel.js $(WASM_BUILD)/st/bin/lumarel.wasm \
	  $(WASM_BUILD)/st/bin/viewer-ids.js $(WEB_BUILD)/
	cp $(WASM_BUILD)/mt/bin/lumarel-mt.js $(WASM_BUILD)/mt/bin/lumarel-mt.wasm \
	  $(WASM_BUILD)/mt/bin/lumarel-mt.worker.js $(WEB_BUILD)/
	cp app/web/deps/node_modules/fzstd/umd/index.js $(WEB_BUILD)/fzstd.js
	rm -f $(WEB_BUILD)/samples/*.lif $(WEB_BUILD)/samples/*.lif.zst
	cp $(BUILD)/samples/app.lif.zst $(BUILD)/samples/app2.lif.zst \
	  $(BUILD)/samples/app3.lif.zst $(WEB_BUILD)/samples/
	node scripts/hash-site.mjs $(WEB_BUILD)
	@echo "The site is in $(WEB_BUILD)/; make serve serves it."

# Serves $(WEB_BUILD)/ on 127.0.0.1:$(PORT), cross-origin isolated (threads on).
serve:
	node scripts/serve-web.mjs --port $(PORT) $(WEB_BUILD)

# Frames per second of the web viewer in headless Chromium (1, 2, 4 threads) beside
# lumarel-render --bench, in one run, and of a drag at Pixel Zoom 1.
web-bench: web
	node tests/web/bench.mjs

# docs/web-desktop.png and docs/web-phone.png, from headless Chromium.
web-screenshots: web
	node scripts/web-screenshots.mjs

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(WEB_BUILD) $(WASM_BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# Fails, naming the files, when a source file differs from what `make format` makes.
format-check:
	@clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h') 2>&1 | \
	  grep -o '^[^:]*:[0-9]*' | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' | grep . && \
	  { echo "run 'make format'"; exit 1; } || echo "format-check: all sources formatted"
