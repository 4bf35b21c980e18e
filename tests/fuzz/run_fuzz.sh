#!/usr/bin/env bash
# Builds a fuzzer with clang and runs it for the given number of seconds on a copy of
# its seed corpus: the game file reader's (gamefile, the default) or the online
# protocol's reader (ZIRVANEL_FUZZ_TARGET=protocol). Exits non-zero when it finds a
# crash, a leak or undefined behaviour; the input that shows it is left in the build
# folder.
#   [ZIRVANEL_FUZZ_TARGET=protocol] tests/fuzz/run_fuzz.sh <seconds> [extra libFuzzer options...]
set -euo pipefail

seconds=${1:?usage: run_fuzz.sh <seconds> [libFuzzer options...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build=${ZIRVANEL_FUZZ_BUILD:-$source_dir/build-fuzz}
target=${ZIRVANEL_FUZZ_TARGET:-gamefile}
case $target in
  gamefile) seeds=$here/corpus max_len=16384 ;;
  protocol) seeds=$here/corpus_protocol max_len=8192 ;;
  *) echo "run_fuzz.sh: no fuzzer named $target (gamefile, protocol)" >&2; exit 2 ;;
esac

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -DZIRVANEL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "zirvanel_fuzz_$target" -j"$(nproc)"

# The corpus grows while the fuzzer runs; the seeds in the tree stay as they are.
work=$build/fuzz-run-$target
rm -rf "$work"
mkdir -p "$work/corpus" "$work/finds"
cp "$seeds"/* "$work/corpus/"

# The target's work folder goes into a folder of this run's own, removed at the end
# whatever way the fuzzer stops. Saves are made durable with fsync; a memory-backed
# folder keeps that cheap.
if [[ -z ${TMPDIR:-} && -d /dev/shm && -w /dev/shm ]]; then
  scratch=$(mktemp -d /dev/shm/zirvanel-fuzz-run.XXXXXX)
else
  scratch=$(mktemp -d)
fi
trap 'rm -rf "$scratch"' EXIT
export TMPDIR=$scratch
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
"$build/zirvanel_fuzz_$target" "$work/corpus" \
  -max_total_time="$seconds" -max_len="$max_len" -timeout=10 -rss_limit_mb=2048 \
  -artifact_prefix="$work/finds/" -print_final_stats=1 "$@" || status=$?

if compgen -G "$work/finds/*" >/dev/null; then
  echo "run_fuzz.sh: the fuzzer found inputs that fail, in $work/finds:" >&2
  ls -l "$work/finds" >&2
  [[ $status -ne 0 ]] || status=1
fi
exit $status
