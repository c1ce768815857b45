#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS seconds:
#     fuzz/run.sh SECONDS [tuio_packet_fuzzer|tuio_recording_fuzzer|gesture_engine_fuzzer|packet_capture_fuzzer|correction_file_fuzzer|tracker_file_fuzzer ...]
# The targets run one after the other (all of them when none is named), each on a working corpus in
# build-fuzz/corpus/<target> seeded from fuzz/corpus. Crashes, leaks and broken invariants are written to
# build-fuzz/artifacts/<target>/; the script exits non-zero if any target found one.
# Environment: BUILD_DIR (default build-fuzz), FUZZ_JOBS (parallel build jobs, default 2), FUZZ_MAX_LEN (the
# largest input, in bytes; by default 65507 for tuio_packet_fuzzer, the largest UDP payload, 200000 for
# tuio_recording_fuzzer, room for a few of the largest records, 16384 for packet_capture_fuzzer and
# tracker_file_fuzzer, and 4096 for gesture_engine_fuzzer and correction_file_fuzzer).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: fuzz/run.sh SECONDS [target ...]" >&2
    exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(tuio_packet_fuzzer tuio_recording_fuzzer gesture_engine_fuzzer packet_capture_fuzzer correction_file_fuzzer
                                   tracker_file_fuzzer)

declare -A corpusOf=([tuio_packet_fuzzer]=tuio [tuio_recording_fuzzer]=recording [gesture_engine_fuzzer]=gestures
                     [packet_capture_fuzzer]=captures [correction_file_fuzzer]=calibration [tracker_file_fuzzer]=trackerfiles)
declare -A dictionaryOf=([tuio_packet_fuzzer]=$root/fuzz/tuio.dict [correction_file_fuzzer]=$root/fuzz/correction.dict
                        [tracker_file_fuzzer]=$root/fuzz/tuio.dict)
# A UDP datagram holds at most 65507 bytes; the gesture scripts and correction files need far less.
declare -A maxLenOf=([tuio_packet_fuzzer]=65507 [tuio_recording_fuzzer]=200000 [gesture_engine_fuzzer]=4096
                     [packet_capture_fuzzer]=16384 [correction_file_fuzzer]=4096 [tracker_file_fuzzer]=16384)

build=${BUILD_DIR:-$root/build-fuzz}
for target in "${targets[@]}"; do
    [ -n "${corpusOf[$target]:-}" ] || { echo "unknown fuzz target: $target" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DSCRIVANA_FUZZ=ON -DBUILD_TESTING=OFF -DSCRIVANA_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target "${targets[@]}" -j"${FUZZ_JOBS:-2}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/fuzz/lsan.supp}
status=0
for target in "${targets[@]}"; do
    corpus=$build/corpus/${corpusOf[$target]}
    artifacts=$build/artifacts/$target
    mkdir -p "$corpus" "$artifacts"
    dictionary=()
    [ -z "${dictionaryOf[$target]:-}" ] || dictionary=(-dict="${dictionaryOf[$target]}")
    echo "== $target: ${seconds} s, corpus $corpus"
    # -close_fd_mask=2 silences the program's own console lines; sanitizer and libFuzzer reports still show.
    if ! "$build/bin/$target" "$corpus" "$root/fuzz/corpus/${corpusOf[$target]}" "${dictionary[@]}" \
        -max_total_time="$seconds" -max_len="${FUZZ_MAX_LEN:-${maxLenOf[$target]}}" -timeout=10 -rss_limit_mb=2048 \
        -close_fd_mask=2 -print_final_stats=1 -artifact_prefix="$artifacts/"; then
        echo "== $target: FAILED, see $artifacts" >&2
        status=1
    fi
done
exit $status
