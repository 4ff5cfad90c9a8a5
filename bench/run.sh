#!/usr/bin/env bash
# The mirror benchmark: our engine against rsync and cp on the same trees, in one run.
#
#   bench/run.sh [--quick] [--reps N] [--warm] [--build-dir DIR]
#
# Work folder: $TARN_BENCH_DIR, default /tmp/tarn-bench (everything in it is rebuilt).
# See bench/README.md for what each row means.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${TARN_BENCH_DIR:-/tmp/tarn-bench}
quick=0
reps=3
warm=0
build_dir=

usage() {
    sed -n '2,8p' "$0" >&2
    exit 2
}

while [[ $# -gt 0 ]]; do
    case $1 in
    --quick) quick=1 ;;
    --warm) warm=1 ;;
    --reps) reps=${2:?}; shift ;;
    --build-dir) build_dir=${2:?}; shift ;;
    -h | --help) usage ;;
    *) usage ;;
    esac
    shift
done
[[ $reps =~ ^[1-9][0-9]*$ ]] || usage

# The work folder is emptied piece by piece below: refuse anything that could be a real folder.
work=$(realpath -m "$work")
case $work in
/ | /tmp | /home | /root | "$HOME" | "$repo") echo "refusing work folder $work" >&2; exit 2 ;;
esac

trees=$work/trees
dst=$work/backup
synced=$work/synced
churned=$work/churned
appdir=$work/app
results=$work/results.tsv
failures=0
started=$(date +%s)

say() { printf '== %s\n' "$*"; }

# The scenario in progress, so that the table can mark a row whose runs were wrong.
scenario_now=

loud_failure() {
    failures=$((failures + 1))
    if [[ -n $scenario_now ]]; then echo "$scenario_now" >>"$work/failed.txt"; fi
    printf '\n!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n' >&2
    printf '!!! FAILED: %s\n' "$*" >&2
    printf '!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\n\n' >&2
}

ensure_rsync() {
    command -v rsync >/dev/null && return
    if [[ $(id -u) -ne 0 ]]; then
        echo "rsync is missing; install it (apt-get install -y rsync)" >&2
        exit 1
    fi
    say "installing rsync"
    apt-get install -y rsync >/dev/null 2>&1 || { apt-get update >/dev/null && apt-get install -y rsync >/dev/null; }
}

build_driver() {
    if [[ -z $build_dir ]]; then
        build_dir=$repo/build-bench
        say "building tarn_bench_driver in $build_dir"
        cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_TESTS=OFF >"$work/build.log" 2>&1 &&
            cmake --build "$build_dir" --target tarn_bench_driver >>"$work/build.log" 2>&1 ||
            { tail -n 30 "$work/build.log" >&2; echo "build failed (log: $work/build.log)" >&2; exit 1; }
    fi
    driver=$build_dir/bench/tarn_bench_driver
    [[ -x $driver ]] || { echo "no driver at $driver" >&2; exit 1; }
}

# Dropping the page cache needs root and a writable /proc/sys; without it every run is warm.
can_drop=0
check_cache_drop() {
    ((warm)) && return
    if sync && { echo 3 >/proc/sys/vm/drop_caches; } 2>/dev/null; then
        can_drop=1
    fi
}

drop_caches() {
    ((can_drop)) || return 0
    echo 3 >/proc/sys/vm/drop_caches
}

run_tool() {
    local tool=$1 src=$2 to=$3
    case $tool in
    ours) TARN_BENCH_APPDIR=$appdir "$driver" "$src" "$to" ;;
    rsync) rsync -a --delete "$src/" "$to/" ;;
    cp) cp -a "$src/." "$to/" ;;
    esac
}

# Times one run of a tool, then the sync that puts its writes on disk. Setup before it is
# untimed; the cache is dropped just before the clock starts.
timed_run() {
    local scenario=$1 tool=$2 rep=$3 src=$4 to=$5
    local out=$work/last_run.out
    if [[ $tool == ours ]]; then
        rm -rf "$appdir"
        mkdir -p "$appdir"
    fi
    sync
    drop_caches
    local t0 t1 t2 status=0
    t0=$(date +%s.%N)
    run_tool "$tool" "$src" "$to" >"$out" 2>&1 || status=$?
    t1=$(date +%s.%N)
    sync
    t2=$(date +%s.%N)
    if ((status != 0)); then
        loud_failure "$tool in scenario $scenario (repetition $rep) ended with status $status"
        head -n 20 "$out" >&2
    elif [[ $tool == ours ]] && grep -q '^tarn_bench_driver: run ' "$out"; then
        loud_failure "ours in scenario $scenario (repetition $rep): $(grep -m1 '^tarn_bench_driver: run ' "$out")"
        head -n 20 "$out" >&2
    elif [[ $tool == ours && -s $out ]]; then
        echo "   our driver said:"
        head -n 10 "$out" | sed 's/^/   | /'
    fi
    if ((rep > 0)); then
        awk -v s="$scenario" -v t="$tool" -v r="$rep" -v a="$t0" -v b="$t1" -v c="$t2" \
            'BEGIN { printf "%s\t%s\t%s\t%.4f\t%.4f\n", s, t, r, b - a, c - a }' >>"$results"
    fi
    awk -v t="$tool" -v a="$t0" -v b="$t1" -v c="$t2" -v w="$( ((rep > 0)) || echo '  warm-up, not counted')" \
        'BEGIN { printf "   %-6s %8.3f s   (with sync %8.3f s)%s\n", t, b - a, c - a, w }'
}

# The backup must hold what the master holds: the same contents, and the same kinds, sizes,
# permissions and file times (folder times are not part of a mirror here).
verify() {
    local label=$1 src=$2 to=$3 diffs
    if ! diff -r --no-dereference "$src" "$to" >"$work/verify.out" 2>&1; then
        loud_failure "$label: contents differ (diff -r)"
        head -n 20 "$work/verify.out" >&2
        return
    fi
    diffs=$(rsync -an --delete --itemize-changes --omit-dir-times "$src/" "$to/")
    if [[ -n $diffs ]]; then
        loud_failure "$label: metadata differs (rsync -an --itemize-changes)"
        head -n 20 <<<"$diffs" >&2
        return
    fi
    echo "   verified: $label"
}

# Inode and time of every file: a run that has nothing to do must leave all of them alone.
snapshot() { find "$1" -printf '%i %T@ %s %p\n' | sort -k4; }

# The tools in the order of one repetition: each repetition starts one further along, so that
# no tool always runs right after the same preparation or the same other tool.
#
# Repetition 0 is a warm-up of ours alone, checked but not counted: the first run of a scenario
# pays for what the previous one left behind (write-back, freed blocks), whichever tool it is.
turn() {
    local rep=$1
    shift
    local tools=("$@") i
    if ((rep == 0)); then
        echo "$1"
        return
    fi
    for ((i = 0; i < ${#tools[@]}; i++)); do
        printf '%s ' "${tools[(i + rep - 1) % ${#tools[@]}]}"
    done
}

fresh_backup() {
    rm -rf "$dst"
    if [[ -n ${1:-} ]]; then cp -a "$1" "$dst"; else mkdir -p "$dst"; fi
}

scenario_first_copy() {
    local name=$1 src=$2 rep tool
    scenario_now=$name
    say "scenario: $name"
    for ((rep = 0; rep <= reps; rep++)); do
        for tool in $(turn "$rep" ours rsync cp); do
            fresh_backup
            timed_run "$name" "$tool" "$rep" "$src" "$dst"
            if [[ $tool == ours ]]; then verify "$name, ours, repetition $rep" "$src" "$dst"; fi
        done
    done
}

scenario_nothing_to_do() {
    local name=$1 rep tool
    scenario_now=$name
    say "scenario: $name"
    for ((rep = 0; rep <= reps; rep++)); do
        for tool in $(turn "$rep" ours rsync); do
            fresh_backup "$synced"
            if [[ $tool == ours ]]; then snapshot "$dst" >"$work/before.txt"; fi
            timed_run "$name" "$tool" "$rep" "$trees/small" "$dst"
            if [[ $tool == ours ]]; then
                snapshot "$dst" >"$work/after.txt"
                if ! cmp -s "$work/before.txt" "$work/after.txt"; then
                    loud_failure "$name, ours, repetition $rep: files were rewritten with nothing to do"
                    diff "$work/before.txt" "$work/after.txt" | head -n 20 >&2 || true
                fi
                verify "$name, ours, repetition $rep" "$trees/small" "$dst"
            fi
        done
    done
}

scenario_churn() {
    local name=$1 rep tool
    scenario_now=$name
    say "scenario: $name"
    for ((rep = 0; rep <= reps; rep++)); do
        for tool in $(turn "$rep" ours rsync); do
            fresh_backup "$synced"
            timed_run "$name" "$tool" "$rep" "$churned" "$dst"
            if [[ $tool == ours ]]; then verify "$name, ours, repetition $rep" "$churned" "$dst"; fi
        done
    done
}

report() {
    python3 - "$results" "$work/failed.txt" "$quick" "$can_drop" "$reps" "$small_files" "$large_desc" <<'PY'
import statistics
import sys
from collections import defaultdict

path, failed_path, quick, dropped, reps, small_files, large_desc = sys.argv[1:]
with open(failed_path) as f:
    failed = set(f.read().split())
runs = defaultdict(list)
with open(path) as f:
    for line in f:
        scenario, tool, _rep, alone, with_sync = line.rstrip("\n").split("\t")
        runs[(scenario, tool)].append((float(alone), float(with_sync)))

rows = [
    ("small-first", "1 small: first copy", {"cp": 1.2, "rsync": 0.8}),
    ("small-nothing", "2 small: nothing to do", {"rsync": 0.8}),
    ("small-churn", "3 small: after 1% churn", {}),
    ("large-first", "4 large: first copy", {"cp": 1.1}),
]


def median(scenario, tool, column):
    values = [r[column] for r in runs.get((scenario, tool), [])]
    return statistics.median(values) if values else None


def cell(value, width=8):
    return f"{value:{width}.3f}" if value is not None else f"{'-':>{width}}"


def table(column, title):
    print(f"\n{title}")
    print(f"{'scenario':<26}{'ours':>8}{'rsync':>8}{'cp -a':>8}  {'ours/rsync':>10}  {'ours/cp':>8}   target")
    missed = 0
    for scenario, label, targets in rows:
        ours = median(scenario, "ours", column)
        peers = {t: median(scenario, t, column) for t in ("rsync", "cp")}
        ratios = {t: (ours / p if ours is not None and p else None) for t, p in peers.items()}
        verdicts = []
        for tool, limit in targets.items():
            name = "cp -a" if tool == "cp" else tool
            if ratios[tool] is None:
                continue
            met = ratios[tool] <= limit
            missed += not met
            verdicts.append(f"<= {limit} x {name}: {'met' if met else 'MISSED'}")
        ratio_cells = "".join(
            f"  {ratios[t]:>{w}.2f}" if ratios[t] is not None else f"  {'-':>{w}}"
            for t, w in (("rsync", 10), ("cp", 8)))
        print(f"{label:<26}{cell(ours)}{cell(peers['rsync'])}{cell(peers['cp'])}{ratio_cells}"
              f"   {'; '.join(verdicts) if verdicts else '-'}"
              f"{'   [WRONG RESULT: see FAILED above]' if scenario in failed else ''}")
    return missed


print(f"\nMedians of {reps} runs, seconds of wall-clock; {'quick' if quick == '1' else 'full'} trees: "
      f"small = {small_files} files of 0-16 KiB, large = {large_desc}.")
print("page cache dropped before every run" if dropped == "1"
      else "page cache NOT dropped: every run is WARM (needs root and a writable /proc/sys)")
print("cp -a is left out of rows 2 and 3: it re-copies everything and deletes nothing.")
missed = table(0, "The tool alone:")
table(1, "The tool, then sync (its writes on disk):")
print(f"\ntargets missed (tool alone): {missed}")
PY
}

main() {
    mkdir -p "$work"
    # Two runs in one work folder would delete each other's trees.
    exec 9>"$work/.lock"
    if ! flock -n 9; then
        echo "another run.sh is using $work; set TARN_BENCH_DIR to another folder" >&2
        exit 1
    fi
    ensure_rsync
    build_driver
    check_cache_drop
    : >"$results"
    : >"$work/failed.txt"

    say "building trees in $trees"
    if ((quick)); then
        small_files=5000 large_desc="2 x 64 MiB"
        "$here/make_trees.sh" --quick "$trees"
    else
        small_files=50000 large_desc="8 x 256 MiB"
        "$here/make_trees.sh" "$trees"
    fi
    rm -rf "$synced" "$churned"
    cp -a "$trees/small" "$synced"
    cp -a "$trees/small" "$churned"
    "$here/make_trees.sh" churn "$churned"

    scenario_first_copy small-first "$trees/small"
    scenario_nothing_to_do small-nothing
    scenario_churn small-churn
    scenario_first_copy large-first "$trees/large"
    rm -rf "$dst"

    report
    echo "raw times: $results; took $(($(date +%s) - started)) s"
    if ((failures)); then
        printf '\n!!! %d FAILURE(S) above: the times of a wrong run mean nothing.\n' "$failures" >&2
        exit 1
    fi
}

main
