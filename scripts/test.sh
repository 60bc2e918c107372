#!/usr/bin/env bash
# Sets up, builds and tests. With no stage named it runs, in order, each failing the run on any
# fault:
#   format  clang-format --dry-run --Werror over the tree (first, fails fast)
#   normal  the build with warnings as errors and the whole test suite (offscreen)
#   asan    a clang AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/) running
#           the engine, player, conversion, CLI end-to-end and fuzz regression tests, with leak
#           detection
#   fuzz    the engine's fuzzer (built in build-asan/) for a fixed time over its seed clips
# One stage alone: --format, --normal, --asan, --fuzz; several may be named. By hand only:
#   --tsan     a ThreadSanitizer build (build-tsan/) running the engine's control and pipeline
#              tests and the player tests
#   --monkey   the randomised use of the real window (the normal build) for
#              CHENFAN_MONKEY_SECONDS (default 1800); CHENFAN_MONKEY_SEED picks the first seed
#   --memcheck the same under valgrind's memcheck (default 600 s of the window's own time): any
#              invalid read or write, in our code or in a library's, fails it
# Anything else is passed to ctest in the normal stage (e.g. -R engine).
# CHENFAN_FUZZ_SECONDS sets the fuzzing time (default 180).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${CHENFAN_BUILD_DIR:-$root/build}"
asan_dir="${CHENFAN_ASAN_BUILD_DIR:-$root/build-asan}"
tsan_dir="${CHENFAN_TSAN_BUILD_DIR:-$root/build-tsan}"
fuzz_seconds="${CHENFAN_FUZZ_SECONDS:-180}"

stages=()
ctest_args=()
for arg in "$@"; do
    case "$arg" in
    --format | --normal | --asan | --fuzz | --tsan | --monkey | --memcheck) stages+=("${arg#--}") ;;
    *) ctest_args+=("$arg") ;;
    esac
done
[ ${#stages[@]} -gt 0 ] || stages=(format normal asan fuzz)

export QT_QPA_PLATFORM=offscreen
# No test may ever power a machine off; the real power-off refuses while this is set.
export CHENFAN_FORBID_POWER_OFF=1
export QTEST_FUNCTION_TIMEOUT="${QTEST_FUNCTION_TIMEOUT:-600000}"
jobs="$(nproc)"

summary=()
stage_start=0
begin() {
    stage_start=$SECONDS
    build_seconds=0
    echo
    echo "=============== stage $1 ==============="
}
# Seconds the stage's build took, printed beside the stage's whole time.
build_seconds=0
timed_build() {
    local start=$SECONDS status=0
    "$@" || status=$?
    build_seconds=$((SECONDS - start))
    echo "--- build took $build_seconds s"
    return $status
}
passed() {
    local line
    line="$(printf 'stage %-7s passed in %4d s (build %4d s)  %s' "$1" $((SECONDS - stage_start)) "$build_seconds" "$2")"
    summary+=("$line")
    echo "$line"
}
failed() {
    echo "stage $1 FAILED after $((SECONDS - stage_start)) s: $2" >&2
    for line in "${summary[@]}"; do echo "$line"; done
    exit 1
}
# The last "N tests passed/failed" line of a ctest run, for the summary.
ctest_tally() { grep -E 'tests passed|tests failed' "$1" | tail -1 || true; }

# The sanitizers' settings for the asan and fuzz stages. Leaks are reported, except those in
# the suppressions file, which names only leaks inside system libraries.
asan_env() {
    # Allocation stacks are unwound through frame pointers, which is quick; the tests whose
    # leaks inside FFmpeg's libraries must be told by their whole stack (lsan.supp) unwind in
    # full (chenfan_full_unwind in cmake/Sanitizers.cmake).
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp"
    export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
}

asan_build() {
    [ -z "${asan_built:-}" ] || return 0
    if [ ! -f "$asan_dir/CMakeCache.txt" ]; then
        CC=clang CXX=clang++ cmake -S "$root" -B "$asan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DCHENFAN_SANITIZE=address -DCHENFAN_FUZZ=ON -DCHENFAN_WERROR=ON
    fi
    cmake --build "$asan_dir" --parallel "$jobs" --target asan_suite chenfan_fuzz_engine fuzz_seeds
    asan_built=1
}

bash "$root/scripts/deps.sh"
# A compiler cache, where the machine has one, makes a build of unchanged files quick, also in
# another clone of the tree (paths are taken relative to it).
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
    export CMAKE_CXX_COMPILER_LAUNCHER="${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}"
    export CMAKE_C_COMPILER_LAUNCHER="${CMAKE_C_COMPILER_LAUNCHER:-ccache}"
fi

for stage in "${stages[@]}"; do
    case "$stage" in
    format)
        begin format
        bash "$root/scripts/check-format.sh" || failed format "the tree is not formatted"
        passed format ""
        ;;
    normal)
        begin normal
        timed_build bash "$root/scripts/build.sh" || failed normal "build (warnings are errors)"
        log="$build_dir/Testing/normal-stage.log"
        mkdir -p "$(dirname "$log")"
        # Tests run two at a time (those that measure time run alone, RUN_SERIAL), with a home
        # folder of their own: nothing they do reaches the user's.
        (cd "$build_dir" && HOME="$(mktemp -d)" ctest -j "$jobs" --output-on-failure --timeout 900 "${ctest_args[@]}") 2>&1 |
            tee "$log" || failed normal "$(ctest_tally "$log")"
        passed normal "$(ctest_tally "$log")"
        ;;
    asan)
        begin asan
        timed_build asan_build || failed asan "build"
        asan_env
        log="$asan_dir/Testing/asan-stage.log"
        mkdir -p "$(dirname "$log")"
        # Reports go to files of their own as well, printed again at the end: the randomised
        # window test prints every step it takes, and a report in the middle of that is easily
        # cut from a log that keeps only its start and its end.
        reports="$asan_dir/Testing/sanitizer-reports"
        rm -rf "$reports" && mkdir -p "$reports"
        export ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$reports/asan"
        export UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$reports/ubsan"
        (cd "$asan_dir" && HOME="$(mktemp -d)" ctest -j "$jobs" -L asan --output-on-failure --timeout 1800) 2>&1 | tee "$log" || {
            for report in "$reports"/*; do
                [ -f "$report" ] || continue
                echo "=============== $(basename "$report") ==============="
                head -120 "$report"
            done
            failed asan "$(ctest_tally "$log") (the sanitizers' reports are printed above)"
        }
        passed asan "$(ctest_tally "$log")"
        ;;
    fuzz)
        begin fuzz
        timed_build asan_build || failed fuzz "build"
        asan_env
        corpus="$asan_dir/fuzz/corpus"
        artifacts="$asan_dir/fuzz/artifacts"
        mkdir -p "$corpus" "$artifacts"
        log="$asan_dir/fuzz/fuzz-stage.log"
        # A crash, a leak, a sanitizer report, an input slower than -timeout (a hang) or one
        # that needs more than -rss_limit_mb ends the run with a non-zero status and leaves
        # the input under $artifacts.
        if ! (cd "$asan_dir/fuzz" && "$asan_dir/chenfan_fuzz_engine" \
            -max_total_time="$fuzz_seconds" -timeout=30 -rss_limit_mb=3072 -max_len=65536 \
            -print_final_stats=1 -artifact_prefix="$artifacts/" \
            "$corpus" "$asan_dir/fuzz/seeds") >"$log" 2>&1; then
            tail -80 "$log"
            failed fuzz "the fuzzer found a fault; reproducer: $(ls -t "$artifacts" | head -1 | sed "s|^|$artifacts/|")"
        fi
        grep -E '^#[0-9]+.*DONE|^stat::' "$log" || true
        passed fuzz "$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}') inputs in ${fuzz_seconds} s, corpus $(ls "$corpus" | wc -l) files"
        ;;
    tsan)
        begin tsan
        if [ ! -f "$tsan_dir/CMakeCache.txt" ]; then
            cmake -S "$root" -B "$tsan_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
                -DCHENFAN_SANITIZE=thread -DCHENFAN_WERROR=ON || failed tsan "configure"
        fi
        cmake --build "$tsan_dir" --parallel "$jobs" --target tsan_suite || failed tsan "build"
        # Reports inside FFmpeg's and Qt's own hand-overs are suppressed, each with its reason.
        export TSAN_OPTIONS="suppressions=$root/tests/sanitizers/tsan.supp:second_deadlock_stack=1"
        log="$tsan_dir/Testing/tsan-stage.log"
        mkdir -p "$(dirname "$log")"
        (cd "$tsan_dir" && ctest -L tsan --output-on-failure --timeout 1800) 2>&1 | tee "$log" ||
            failed tsan "$(ctest_tally "$log")"
        passed tsan "$(ctest_tally "$log")"
        ;;
    monkey)
        begin monkey
        bash "$root/scripts/build.sh" || failed monkey "build"
        log="$build_dir/Testing/monkey-stage.log"
        mkdir -p "$(dirname "$log")"
        (cd "$build_dir" && HOME="$(mktemp -d)" CHENFAN_MONKEY_SECONDS="${CHENFAN_MONKEY_SECONDS:-1800}" \
            ./window_monkey_tests) >"$log" 2>&1 || {
            tail -60 "$log"
            failed monkey "see $log"
        }
        passed monkey "$(grep -E '^monkey:' "$log" | tail -1)"
        ;;
    memcheck)
        begin memcheck
        bash "$root/scripts/build.sh" || failed memcheck "build"
        log="$build_dir/Testing/memcheck-stage.log"
        mkdir -p "$(dirname "$log")"
        # Clips are made by the ffmpeg program, which memcheck does not follow.
        # Qt's regular expressions compile to code that reads whole words past a string's end on
        # purpose; without the JIT memcheck sees only what the program does.
        # SVT-AV1's unrolled vector code overflows valgrind's own translation buffer at its
        # default block length ("VEX temporary storage exhausted"); shorter blocks fit.
        (cd "$build_dir" && HOME="$(mktemp -d)" QT_ENABLE_REGEXP_JIT=0 \
            CHENFAN_MONKEY_SECONDS="${CHENFAN_MONKEY_SECONDS:-600}" valgrind --tool=memcheck --trace-children=no --num-callers=30 \
            --vex-guest-max-insns=25 \
            --suppressions="$root/tests/sanitizers/memcheck.supp" \
            ./window_monkey_tests) >"$log" 2>&1 || {
            tail -60 "$log"
            failed memcheck "see $log"
        }
        if grep -qE '(Invalid (read|write|free)|Mismatched free|overlap)' "$log"; then
            grep -nE -A12 '(Invalid (read|write|free)|Mismatched free|overlap)' "$log" | head -80 || true
            failed memcheck "memcheck saw an invalid access; see $log"
        fi
        passed memcheck "$(grep -E '^monkey:' "$log" | tail -1); $(grep -E 'ERROR SUMMARY' "$log" | tail -1)"
        ;;
    esac
done

echo
echo "=============== summary ==============="
for line in "${summary[@]}"; do echo "$line"; done
