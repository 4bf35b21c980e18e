#!/usr/bin/env bash
# Sets the machine up as ./play.sh does, then builds and runs every test: the unit
# tests and the real-window tests (under Xvfb) of the normal build in build/, and all
# but the whole game again built with AddressSanitizer and UBSan in build-sanitize/, with a
# million random keys typed into the game there, and the server's tests under
# ThreadSanitizer in build-tsan/; then the game file reader is fuzzed
# for a few minutes, the package is installed in a Debian 12 root, the package's nginx
# configuration is tried in front of the server, and the game is built as a web page
# into site/ and played in
# headless chromium. Ends with each run's summary, and non-zero when anything failed.
Root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$Root/play.sh"
set +e

# What the tests need besides the build: an X server without a screen, key presses
# and window captures for the real-window tests, clang for the fuzzer, and XTest for
# the benchmarks' key presses.
TestPackages=(xvfb xdotool x11-apps imagemagick clang libclang-rt-14-dev libxtst-dev)
# The fullscreen tests: a small window manager, and xprop for the window's icon; the
# French keyboard's test: setxkbmap.
TestPackages+=(openbox x11-utils x11-xkb-utils)
# The server's tests on PostgreSQL: its initdb and pg_ctl make a cluster of each test's
# own (the cluster the package sets up is not used).
TestPackages+=(postgresql)
# The tests of several server nodes: a Redis server on a port of each test's own.
TestPackages+=(redis-server)
# The online game between the window and the page reads the clipboard with xclip.
TestPackages+=(xclip)

# The web page: Debian's emscripten builds it (with the QR code encoder of the online
# invitations), Debian's chromium plays it, driven from Python over the DevTools
# protocol; zbarimg reads the invitations' QR codes back. Chromium's setuid sandbox is
# for an ordinary user where user namespaces are not allowed (a chroot, a container):
# chromium refuses to start there without it.
BrowserPackages=(emscripten node-qrcode-generator chromium chromium-sandbox python3-websocket zbar-tools)

install_missing "${BuildPackages[@]}" "${TestPackages[@]}" "${BrowserPackages[@]}" || exit 1

# What the package test needs besides: debootstrap for the Debian 12 root, lintian and
# the validators of the menu and software-centre entries, dpkg-shlibdeps for cpack,
# systemd-analyze for the server's unit.
PackageTestPackages=(debootstrap lintian desktop-file-utils appstream dpkg-dev systemd)
install_missing "${PackageTestPackages[@]}" || exit 1

# The nginx configuration's test: Debian's nginx, openssl for its certificate (and
# python3-websocket, above, for its client).
ProxyTestPackages=(nginx openssl)
install_missing "${ProxyTestPackages[@]}" || exit 1

# Everything the window tests need is installed above: one that finds a tool missing
# fails here, where elsewhere it is skipped.
export ZIRVANEL_WINDOW_TESTS=required

Status=0
Summary=()
Passed=0
Failed=0

# Builds a folder and runs its tests; the arguments after "--" go to ctest.
run_tests() {
    local name=$1 folder=$2
    shift 2
    local configure=()
    while (($# > 0)) && [[ "$1" != -- ]]; do
        configure+=("$1")
        shift
    done
    shift
    echo "==== $name: building in ${folder#"$Root"/}"
    if ! build_tree "$folder" "${configure[@]}"; then
        Summary+=("$name: the build failed")
        Status=1
        Failed=$((Failed + 1))
        return
    fi
    echo "==== $name: testing"
    ctest --test-dir "$folder" --output-on-failure -j "$(nproc)" "$@" | tee "$folder/ctest.log"
    local code=${PIPESTATUS[0]}
    local line
    line=$(grep -E '^[0-9]+% tests passed' "$folder/ctest.log" | tail -n 1)
    Summary+=("$name: ${line:-ctest gave no summary (code $code)}")
    ((code == 0)) || Status=1
    if [[ "$line" =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
        Failed=$((Failed + BASH_REMATCH[1]))
        Passed=$((Passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
    elif ((code != 0)); then
        Failed=$((Failed + 1))
    fi
}

# Runs one more check that is no ctest of its own, counted as one test.
run_check() {
    local name=$1
    shift
    echo "==== $name"
    if "$@"; then
        Summary+=("$name: passed")
        Passed=$((Passed + 1))
    else
        Summary+=("$name: FAILED")
        Failed=$((Failed + 1))
        Status=1
    fi
}

run_tests "normal build" "$Root/build" --
# The sanitizer build also types a million random keys into the game, which win whole
# games there too. The whole game typed into the window at a person's pace is left to
# the normal build: the slower sanitizer build drops keys typed at that pace, as the
# game drops any key typed while it is busy.
ZIRVANEL_RANDOM_KEYS=1000000 run_tests "sanitizer build" "$Root/build-sanitize" -DZIRVANEL_SANITIZE=ON -- \
    -E '^window_whole_game$'
# The server's two threads (the network's and the computer's) under ThreadSanitizer:
# the server and its tests alone; the first race ends the server, and its test fails.
TSAN_OPTIONS=halt_on_error=1 run_tests "thread sanitizer build (the server)" "$Root/build-tsan" \
    -DZIRVANEL_SANITIZE_THREAD=ON --target zirvanel-server zirvanel_server_tests zirvanel_protocol_tests -- -L server
# Two thirds of the fuzzing time for the game file reader, one third for the online
# protocol's reader.
ZIRVANEL_FUZZ_SECONDS=${ZIRVANEL_FUZZ_SECONDS:-180}
GameFileFuzzSeconds=$((ZIRVANEL_FUZZ_SECONDS * 2 / 3))
ProtocolFuzzSeconds=$((ZIRVANEL_FUZZ_SECONDS - GameFileFuzzSeconds))
run_check "fuzzing the game file reader for $GameFileFuzzSeconds s" \
    bash "$Root/tests/fuzz/run_fuzz.sh" "$GameFileFuzzSeconds"
run_check "fuzzing the online protocol's reader for $ProtocolFuzzSeconds s" \
    env ZIRVANEL_FUZZ_TARGET=protocol bash "$Root/tests/fuzz/run_fuzz.sh" "$ProtocolFuzzSeconds"

# The Debian package built, installed with apt into a fresh Debian 12 root (made by
# debootstrap and kept in build-install/cache/), played there and removed again.
run_check "the Debian package in a Debian 12 root" \
    bash "$Root/tests/install/install_package.sh" "$Root/build-install"

# The package's nginx configuration in front of the server of build/, over TLS on the
# loopback: the page, a game played through the WebSocket, the limits of an address,
# the window joining an https invitation (its certificate refused, then trusted); then
# the nodes' configuration in front of three nodes, one of them killed under a player.
run_check "nginx in front of the online server" \
    /usr/bin/python3 "$Root/tests/server/test_nginx.py" "$Root/build/zirvanel-server"

# The game as a web page: built into site/ (left there, ready to be served), then played
# in headless chromium and held against the normal build's scripted runs; each check
# counts as one test.
run_browser_tests() {
    echo "==== browser page: building into site/"
    if ! bash "$Root/web/build.sh"; then
        Summary+=("browser page: the build failed")
        Failed=$((Failed + 1))
        Status=1
        return
    fi
    echo "==== browser page: testing in headless chromium"
    run_browser_script test_page.py "$Root/build/zirvanel_script_run" "$Root/build/browser.log"
    echo "==== browser page: an online game on the real server"
    run_browser_script test_online.py "$Root/build/zirvanel-server" "$Root/build/browser-online.log"
    echo "==== browser page: a whole online game between the window and the page"
    run_browser_script test_window_online.py "$Root/build" "$Root/build/browser-window-online.log"
}

# One browser script on the page, its summary line counted.
run_browser_script() {
    local script=$1 tool=$2 log=$3 code line
    /usr/bin/python3 "$Root/tests/browser/$script" "$Root/site" "$tool" | tee "$log"
    code=${PIPESTATUS[0]}
    line=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$log" | tail -n 1)
    Summary+=("browser page ($script): ${line:-no summary (code $code)}")
    ((code == 0)) || Status=1
    if [[ "$line" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed$ ]]; then
        Passed=$((Passed + BASH_REMATCH[1]))
        Failed=$((Failed + BASH_REMATCH[2]))
        ((code == 0 || BASH_REMATCH[2] > 0)) || Failed=$((Failed + 1))
    else
        Failed=$((Failed + 1))
    fi
}
run_browser_tests

echo "==== Summary"
printf '%s\n' "${Summary[@]}"
echo "tests: $Passed passed, $Failed failed"
exit "$Status"
