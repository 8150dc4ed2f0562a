# Set-up, build and test on Debian 12. `make run` and `make test` install what is missing first.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

# What building and running the two programs needs (make run, make demo): the compiler, Qt, the SVG icon's
# plugin, the Hangul fonts, libzint (the printer's UPC-E, CODABAR, CODE93 and PDF417), cpp-httplib (the
# printer's web page, MIT). libxkbcommon-dev keeps Qt's own lookup of XKB quiet at configure time.
RUN_PACKAGES := cmake ninja-build g++ pkg-config qt6-base-dev qt6-serialport-dev qt6-translations-l10n libqt6svg6 \
	libgl-dev libxkbcommon-dev fonts-naver-d2coding fonts-nanum libzint-dev libcpp-httplib-dev
# Everything else the tests, the sanitizer and fuzz builds and the package need (make test, make package).
# A test that needs a tool names its package here: zxing-cpp (libzxingcore-dev) reads back the printer's PDF417;
# fontconfig's fc-list and DejaVu show that the printer's pictures do not depend on the machine's fonts;
# cups (the scheduler, with cups-filters' text-only driver) and cups-client (lpadmin, lp) print to the printer
# from a scheduler of the test's own; chromium, chromium-driver and python3-selenium drive the printer's web page
# in a real browser, and iproute2's ss cuts its event stream as a network that goes away does.
DEB_PACKAGES := $(RUN_PACKAGES) xvfb xdotool xclip x11-utils libxcb1-dev imagemagick clang libclang-rt-14-dev zbar-tools \
	libzxingcore-dev fontconfig fonts-dejavu-core dpkg-dev file desktop-file-utils \
	lintian picocom tmux clang-format-14 python3-junitparser netcat-openbsd socat cups cups-client \
	chromium chromium-driver python3-selenium iproute2

.PHONY: deps deps-run configure build programs screenshots check test test-sanitize run bench fuzz clean demo demo-check package \
	format format-check

# $(call install-missing,PACKAGES): apt-get install those not installed yet; waits for another install to end.
define install-missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then SUDO=""; else SUDO=sudo; fi; \
	  echo "installing:$$missing"; \
	  $$SUDO apt-get -o DPkg::Lock::Timeout=600 update && $$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install-missing,$(DEB_PACKAGES))

deps-run:
	$(call install-missing,$(RUN_PACKAGES))

configure: deps-run
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD)

# Only the two programs, for run and demo: no test or benchmark is built before the window shows.
programs: configure
	cmake --build $(BUILD) --target quorvane quorvane-printer

# The formatting is .clang-format's, by the clang-format Debian 12 ships: another version formats some
# constructs differently, so the version is pinned here. format-check fails on any drift (CI runs it).
CLANG_FORMAT := clang-format-14
FORMAT_SOURCES = $(shell git ls-files '*.cpp' '*.h')
format: deps
	$(CLANG_FORMAT) -i $(FORMAT_SOURCES)
format-check: deps
	$(CLANG_FORMAT) --dry-run -Werror $(FORMAT_SOURCES)

# The npm packages that tests drive the programs with (four receipt libraries, for ESC/POS, for its clones'
# QR code and for Star printers), pinned, into $(NPM_DIR) (the tests of every build folder find them there). Node.js and npm are
# the machine's; Debian's where it has none (Debian's npm conflicts with the Node.js packages that bring
# their own).
NPM_DIR ?= $(CURDIR)/build-npm
NPM_PACKAGES := @point-of-sale/receipt-printer-encoder@4.0.1 node-thermal-printer@4.6.1 receiptline@4.0.4 escpos@2.5.2
npm-deps: deps
	@command -v node >/dev/null && command -v npm >/dev/null || $(MAKE) --no-print-directory deps DEB_PACKAGES="nodejs npm"
	@mkdir -p $(NPM_DIR); cd $(NPM_DIR); [ -f package.json ] || echo '{"private": true}' > package.json; \
	for p in $(NPM_PACKAGES); do \
	  name=$${p%@*}; [ "$$(node -p "require('./node_modules/$$name/package.json').version" 2>/dev/null)" = "$${p##*@}" ] || \
	    npm install --no-audit --no-fund --save-exact $$p || exit 1; \
	done

# The plain suite alone: every test of the build, with ctest (what make test runs first).
check: deps build npm-deps
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j4

# The whole suite, then again built with AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzzer
# for FUZZ_TEST_SECONDS from its corpus.
FUZZ_TEST_SECONDS ?= 30
test: check
	$(MAKE) --no-print-directory test-sanitize
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)

# The random oracles run a tenth of their scenarios here: the instrumented build is some fifty times slower,
# and the full counts already ran in the plain build.
SANITIZE_DUMP_SEEDS ?= 300
SANITIZE_CONTRACT_SEEDS ?= 40

# The instrumented stage leaves out the window's end-to-end runs and the package (built and started as shipped)
# and the page's two suites driven from Python (test_webapi, test_webpage): these print a thousand receipts and
# 16 MiB jobs through the instrumented printer, which then takes longer than the page's own 10 s bound on an
# answer from the printer. The page's units (event hub, receipt index, request guard) run instrumented here; the
# two suites run in the plain stage.
# intercept_strndup=0: libxkbcommon-x11 (loaded by the tests that run under Xvfb) copies names with strndup
# from buffers that hold exactly the given length without a NUL, which is correct but what the strict string
# checks take for an overflow; every other string function keeps the strict checks.
test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_SANITIZE=ON
	cmake --build $(ASAN_BUILD)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen QV_DUMP_SEEDS=$(SANITIZE_DUMP_SEEDS) \
	  QV_CONTRACT_SEEDS=$(SANITIZE_CONTRACT_SEEDS) \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1:intercept_strndup=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/.ci/lsan-third-party.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j4 -E '^(tst_e2e|tst_package|test_webapi|test_webpage)$$'

run: configure
	cmake --build $(BUILD) --target quorvane
	mkdir -p run
	cd run && $(abspath $(BUILD))/quorvane

# Benchmarks: every program build/bench/bench_* runs in turn and prints its figures as name=value lines.
bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$(basename $$b)"; \
	  QT_QPA_PLATFORM=offscreen "$$b" || exit 1; done

# Fuzzers (clang, libFuzzer): each build-fuzz/fuzz/fuzz_* runs for FUZZ_SECONDS from its checked-in corpus.
FUZZ_SECONDS ?= 60
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_FUZZ=ON
	cmake --build $(FUZZ_BUILD) --target fuzzers
	bash fuzz/run-all.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(NPM_DIR)

# The tool wired to a simulated receipt printer: the printer's window shows the paper, and what it answers
# (DLE EOT status bytes) appears in the tool's dump. The printer stops when the tool is closed.
# DEMO_LINK picks the printer's line: pty (COM1 on a pseudo-terminal, linked as run/printer-link), tcp (COM1 as
# a network printer at tcp://127.0.0.1:DEMO_PORT) or lpt (LPT1 on a FIFO, no answers). The printer's web page
# (on a free port, its address printed) shows the receipts it writes into run/out.
DEMO_LINK ?= pty
DEMO_PORT ?= 9100
demo: programs
	mkdir -p run
	@rm -f run/printer.out; \
	case "$(DEMO_LINK)" in \
	  pty) line="--link $$PWD/run/printer-link"; port=--com1;; \
	  tcp) line="--tcp 127.0.0.1:$(DEMO_PORT) --idle-timeout 0"; port=--com1;; \
	  lpt) line="--lpt $$PWD/run/printer-lpt"; port=--lpt1;; \
	  *) echo "DEMO_LINK is pty, tcp or lpt"; exit 2;; \
	esac; \
	$(abspath $(BUILD))/quorvane-printer $$line --http 0 --out $$PWD/run/out >run/printer.out 2>run/printer.err & sim=$$!; \
	trap 'kill $$sim 2>/dev/null' EXIT INT TERM; \
	for i in $$(seq 100); do [ "$$(wc -l < run/printer.out)" -ge 2 ] && break; sleep 0.1; done; \
	[ "$$(wc -l < run/printer.out)" -ge 2 ] || { cat run/printer.err; exit 1; }; \
	target=$$(head -1 run/printer.out); [ "$(DEMO_LINK)" = pty ] && target=$$PWD/run/printer-link; \
	echo "printer on $$(head -1 run/printer.out); quorvane $$port $$target"; \
	echo "printer's page on $$(sed -n 2p run/printer.out)"; \
	cd run && $(abspath $(BUILD))/quorvane $$port "$$target"

# The example check files of doc/examples run against the simulated printer, headless, on a pseudo-terminal
# and on TCP; JUnit files and receipts land in run/check/.
demo-check: programs
	sh doc/examples/demo-check.sh $(BUILD) run/check

# The Debian package: $(BUILD)/quorvane_<version>_<arch>.deb.
package: deps build
	cmake --build $(BUILD) --target package
	@ls -1 $(BUILD)/quorvane_*.deb

# README's screenshots (doc/*.png), made under Xvfb: the window with a dump and a mark, the simulator's paper
# after the test page.
screenshots: deps programs
	bash doc/screenshots.sh $(BUILD)
