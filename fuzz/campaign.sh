#!/usr/bin/env bash
# A fuzzing campaign: every target of the fuzz build runs a number of inputs, split over parallel
# workers, and the inputs that add coverage are merged into its corpus. A finding stops its
# target; the failing input is kept. Writes a table of the results and prints it at the end.
#
#   fuzz/campaign.sh [-n RUNS] [-t SECONDS] [-j WORKERS] [-r MB] [-b BUILD] [-c CORPORA] [-o OUT] [-m]
#                    [TARGET...]
#
#   -n RUNS     inputs per target, over all its workers (10000000)
#   -t SECONDS  a worker stops after this long even short of its inputs (no limit)
#   -j WORKERS  parallel workers per target, each with a scratch corpus of its own (1)
#   -r MB       a worker's memory limit, libFuzzer's -rss_limit_mb (3072)
#   -b BUILD    the fuzz build directory, configured as .ci/run does (build-fuzz)
#   -c CORPORA  where the corpora live, one directory per target (fuzz/corpus)
#   -o OUT      logs, scratch corpora, failing inputs and the table (BUILD/campaign-DATE)
#   -m          keep the corpora as they are: no merge at the end
#   TARGET...   names of targets to run (every fuzz_* of the build)
#   Paths are taken from the top of the repository.
#
# Exit status: 0 when no target found anything, 1 when one did, 2 on bad use.
set -euo pipefail
script="$(cd "$(dirname "$0")" && pwd)/$(basename "$0")"
cd "$(dirname "$script")/.."

runs=10000000
seconds=0
workers=1
rss=3072
build="build-fuzz"
corpora=fuzz/corpus
out=
merge=1
usage() { sed -n '6,18p' "$script" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while getopts "n:t:j:r:b:c:o:mh" option; do
    case "$option" in
    n) runs="$OPTARG" ;;
    t) seconds="$OPTARG" ;;
    j) workers="$OPTARG" ;;
    r) rss="$OPTARG" ;;
    b) build="$OPTARG" ;;
    c) corpora="$OPTARG" ;;
    o) out="$OPTARG" ;;
    m) merge=0 ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
[[ "$runs" =~ ^[1-9][0-9]*$ && "$workers" =~ ^[1-9][0-9]*$ && "$rss" =~ ^[1-9][0-9]*$ ]] || usage
[[ "$seconds" =~ ^[0-9]+$ ]] || usage
out="${out:-$build/campaign-$(date +%Y%m%d-%H%M%S)}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
table="$out/results.txt"

# As .ci/run has them, unless set already.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/.ci/lsan.supp}"

targets=()
if [ $# -gt 0 ]; then
    for name in "$@"; do targets+=("$build/fuzz/$name"); done
else
    for target in "$build"/fuzz/fuzz_*; do
        [ -f "$target" ] && [ -x "$target" ] && targets+=("$target")
    done
fi
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets in $build/fuzz: build them first (cmake --build $build --target fuzz_all)" >&2
    exit 2
fi

# The inputs a worker ran: its final statistics, else the last status line it printed.
executed() {
    local n
    n="$(sed -n 's/^stat::number_of_executed_units: *\([0-9]*\).*/\1/p' "$1" | tail -n 1)"
    [ -n "$n" ] || n="$(sed -n 's/^#\([0-9][0-9]*\)[[:space:]].*/\1/p' "$1" | tail -n 1)"
    echo "${n:-0}"
}

# What a failed worker found, and the input it kept.
finding() {
    local log="$1" kind=crash artifact
    if ! grep -q -E '^==[0-9]+==|^INFO: libFuzzer|Test unit written' "$log"; then
        echo "failed to run, see $log"
        return
    fi
    if grep -q 'libFuzzer: timeout' "$log"; then kind=timeout
    elif grep -q 'libFuzzer: out-of-memory' "$log"; then kind="out-of-memory"
    elif grep -q 'detected memory leaks' "$log"; then kind=leak
    fi
    artifact="$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)"
    echo "$kind ${artifact:-(no input written, see $log)}"
}

row() { printf '%-22s %7s %12s %9s %9s %11s  %s\n' "$@"; }
row target workers runs seconds exec/s "per worker" result >"$table"
found=0
for target in "${targets[@]}"; do
    name="$(basename "$target")"
    if [ ! -x "$target" ]; then
        row "$name" - - - - - "no such target" >>"$table"
        found=1
        continue
    fi
    corpus="$corpora/$name"
    mkdir -p "$corpus" "$out/$name"
    echo "== $name: $runs inputs on $workers worker(s), logs in $out/$name"

    per=$(((runs + workers - 1) / workers))
    pids=()
    start=$(date +%s%N)
    for ((w = 1; w <= workers; ++w)); do
        scratch="$out/$name/scratch-$w"
        mkdir -p "$scratch"
        # New inputs go to the scratch corpus, failing ones next to the logs.
        "$target" -runs="$per" -max_total_time="$seconds" -rss_limit_mb="$rss" -timeout=60 -print_final_stats=1 \
            -artifact_prefix="$out/$name/" "$scratch" "$corpus" >"$out/$name/worker-$w.log" 2>&1 &
        pids+=($!)
    done

    # The first worker to fail stops the others.
    result=ok
    live=("${pids[@]}")
    while [ ${#live[@]} -gt 0 ]; do
        status=0
        finished=
        # (Quiet: a worker that aborts on a finding is no news here.)
        wait -n -p finished "${live[@]}" 2>/dev/null || status=$?
        [ -n "$finished" ] || break
        rest=()
        for pid in "${live[@]}"; do
            [ "$pid" = "$finished" ] || rest+=("$pid")
        done
        live=("${rest[@]}")
        if [ "$status" -ne 0 ] && [ "$result" = ok ]; then
            for ((w = 1; w <= workers; ++w)); do
                [ "${pids[w - 1]}" = "$finished" ] && result="$(finding "$out/$name/worker-$w.log")"
            done
            [ ${#live[@]} -eq 0 ] || kill "${live[@]}" 2>/dev/null || true
        fi
    done
    elapsed=$(($(date +%s%N) - start))

    total=0
    for ((w = 1; w <= workers; ++w)); do
        total=$((total + $(executed "$out/$name/worker-$w.log")))
    done
    seconds="$(awk -v ns="$elapsed" 'BEGIN { printf "%.1f", ns / 1e9 }')"
    rate="$(awk -v n="$total" -v ns="$elapsed" 'BEGIN { printf "%d", (ns > 0 ? n * 1e9 / ns : 0) }')"
    row "$name" "$workers" "$total" "$seconds" "$rate" $((rate / workers)) "$result" >>"$table"
    [ "$result" = ok ] || found=1

    if [ "$merge" -eq 1 ]; then
        scratches=("$out/$name"/scratch-*)
        if ! "$target" -merge=1 -rss_limit_mb="$rss" -timeout=60 "$corpus" "${scratches[@]}" \
                >"$out/$name/merge.log" 2>&1; then
            echo "$name: merging into $corpus failed, see $out/$name/merge.log" >&2
            found=1
        fi
    fi
done

echo
cat "$table"
echo "(table in $table)"
exit "$found"
