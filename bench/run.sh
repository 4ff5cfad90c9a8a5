#!/usr/bin/env bash
# The mirror benchmark: the program as users run it (NAME /X), the engine's driver, rsync, cp and
# a stat floor on the same trees, side by side in one run.
#
#   bench/run.sh [--quick] [--first-copy] [--reps N] [--warm] [--build-dir DIR]
#
# Work folder: $TARN_BENCH_DIR, default /tmp/tarn-bench (everything in it is rebuilt).
# See bench/README.md for what each row means.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
work=${TARN_BENCH_DIR:-/tmp/tarn-bench}
quick=0
first_only=0
reps=5
warm=0
build_dir=

usage() {
    sed -n '2,8p' "$0" >&2
    exit 2
}

while [[ $# -gt 0 ]]; do
    case $1 in
    --quick) quick=1 ;;
    --first-copy) first_only=1 ;;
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
progdir=$work/program
benchhome=$work/home
empty=$work/empty
synced=$work/synced
many_synced=$work/many-synced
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

build_tools() {
    if [[ -z $build_dir ]]; then
        build_dir=$repo/build-bench
        say "building the program, tarn_bench_driver and tarn_bench_floor in $build_dir"
        cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTARN_BUILD_TESTS=OFF >"$work/build.log" 2>&1 &&
            cmake --build "$build_dir" -j4 --target tarnwick32 tarnwick32-windows tarn_bench_driver tarn_bench_floor tarn_bench_no_flush >>"$work/build.log" 2>&1 ||
            { tail -n 30 "$work/build.log" >&2; echo "build failed (log: $work/build.log)" >&2; exit 1; }
    fi
    driver=$build_dir/bench/tarn_bench_driver
    floor=$build_dir/bench/tarn_bench_floor
    no_flush=$build_dir/bench/libtarn_bench_no_flush.so
    program=$build_dir/src/tarnwick32
    local built
    for built in "$driver" "$floor" "$program" "$program-windows" "$no_flush"; do
        [[ -x $built ]] || { echo "not built: $built" >&2; exit 1; }
    done
    # The program runs from a folder of its own, as a portable install does: its report and
    # condition files are kept there, its settings under a HOME of its own.
    rm -rf "$progdir" "$benchhome"
    mkdir -p "$progdir" "$benchhome/run"
    chmod 700 "$benchhome/run"
    cp "$program" "$progdir/tarnwick32"
    cp "$program-windows" "$progdir/tarnwick32-windows"
}

# The condition files of the program's two rows: Mirroring, the report on or off.
write_conditions() {
    local src=$1 to=$2 name report
    for name in bench_report bench_quiet; do
        report=$([[ $name == bench_report ]] && echo yes || echo no)
        printf '** File Mirroring Conditions **\r\nNomalMode=yes\r\nUpDate= 0 \r\nReport=%s\r\nChildDir=yes\r\nDriveA=%s\r\nDriveB=%s\r\nTimer=no\r\n' \
            "$report" "$src" "$to" >"$progdir/$name.twc"
    done
}

# The program unattended, as cron runs it: no display, a HOME of its own. Extra environment
# (the preload of the no-flush runs) comes after the name.
run_program() {
    local name=$1
    shift
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$benchhome" \
        XDG_CONFIG_HOME="$benchhome/.config" XDG_DATA_HOME="$benchhome/.local/share" \
        XDG_RUNTIME_DIR="$benchhome/run" "$@" "$progdir/tarnwick32" "$name" /X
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
    program) run_program bench_report ;;
    quiet) run_program bench_quiet ;;
    noflush) run_program bench_quiet LD_PRELOAD="$no_flush" ;;
    driver) TARN_BENCH_APPDIR=$appdir "$driver" "$src" "$to" ;;
    rsync) rsync -a --delete "$src/" "$to/" ;;
    cp) cp -a "$src/." "$to/" ;;
    floor) "$floor" "$src" "$to" ;;
    esac
}

ours() { [[ $1 == program || $1 == quiet || $1 == noflush || $1 == driver ]]; }

# Times one run of a tool, then the sync that puts its writes on disk. Setup before it is
# untimed; the cache is dropped just before the clock starts.
timed_run() {
    local scenario=$1 tool=$2 rep=$3 src=$4 to=$5 cold=$6
    local out=$work/last_run.out
    if [[ $tool == driver ]]; then
        rm -rf "$appdir"
        mkdir -p "$appdir"
    elif [[ $tool == program || $tool == quiet || $tool == noflush ]]; then
        rm -f "$progdir"/*.twr
        write_conditions "$src" "$to"
    fi
    sync
    if ((cold)); then drop_caches; fi
    local t0 t1 t2 status=0
    t0=$(date +%s.%N)
    run_tool "$tool" "$src" "$to" >"$out" 2>&1 || status=$?
    t1=$(date +%s.%N)
    sync
    t2=$(date +%s.%N)
    if ((status != 0)); then
        loud_failure "$tool in scenario $scenario (repetition $rep) ended with status $status"
        head -n 20 "$out" >&2
    elif [[ $tool == driver ]] && grep -q '^tarn_bench_driver: run ' "$out"; then
        loud_failure "the driver in scenario $scenario (repetition $rep): $(grep -m1 '^tarn_bench_driver: run ' "$out")"
        head -n 20 "$out" >&2
    elif ours "$tool" && [[ -s $out ]]; then
        echo "   $tool said:"
        head -n 10 "$out" | sed 's/^/   | /'
    fi
    if ((rep > 0)); then
        awk -v s="$scenario" -v t="$tool" -v r="$rep" -v a="$t0" -v b="$t1" -v c="$t2" \
            'BEGIN { printf "%s\t%s\t%s\t%.4f\t%.4f\n", s, t, r, b - a, c - a }' >>"$results"
    fi
    awk -v t="$tool" -v a="$t0" -v b="$t1" -v c="$t2" -v w="$( ((rep > 0)) || echo '  warm-up, not counted')" \
        'BEGIN { printf "   %-8s %8.3f s   (with sync %8.3f s)%s\n", t, b - a, c - a, w }'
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
# Repetition 0 is a warm-up of the program and the driver, checked but not counted: the first
# run of a scenario pays for what the previous one left behind (write-back, freed blocks),
# whichever tool it is.
turn() {
    local rep=$1
    shift
    local tools=("$@") i
    if ((rep == 0)); then
        echo "program driver"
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

# A cold scenario drops the page cache before each run; it is left out when that is not possible.
cold_possible() {
    local name=$1 cold=$2
    if ((cold && !can_drop)); then
        say "scenario: $name left out: the page cache cannot be dropped here"
        return 1
    fi
}

# Into an empty backup folder: every tool, cp -a included.
scenario_first_copy() {
    local name=$1 src=$2 cold=$3 rep tool
    cold_possible "$name" "$cold" || return 0
    scenario_now=$name
    say "scenario: $name"
    for ((rep = 0; rep <= reps; rep++)); do
        for tool in $(turn "$rep" program quiet noflush driver rsync cp floor); do
            fresh_backup
            timed_run "$name" "$tool" "$rep" "$src" "$dst" "$cold"
            if ours "$tool"; then verify "$name, $tool, repetition $rep" "$src" "$dst"; fi
        done
    done
}

# Onto a backup already identical to the master (restored before each run): nothing is
# rewritten. cp -a is left out: it re-copies everything and deletes nothing.
scenario_nothing_to_do() {
    local name=$1 src=$2 copy=$3 cold=$4 rep tool
    cold_possible "$name" "$cold" || return 0
    scenario_now=$name
    say "scenario: $name"
    for ((rep = 0; rep <= reps; rep++)); do
        for tool in $(turn "$rep" program quiet driver rsync floor); do
            fresh_backup "$copy"
            if ours "$tool"; then snapshot "$dst" >"$work/before.txt"; fi
            timed_run "$name" "$tool" "$rep" "$src" "$dst" "$cold"
            if ours "$tool"; then
                snapshot "$dst" >"$work/after.txt"
                if ! cmp -s "$work/before.txt" "$work/after.txt"; then
                    loud_failure "$name, $tool, repetition $rep: files were rewritten with nothing to do"
                    diff "$work/before.txt" "$work/after.txt" | head -n 20 >&2 || true
                fi
                verify "$name, $tool, repetition $rep" "$src" "$dst"
            fi
        done
    done
}

scenario_churn() {
    local name=$1 cold=$2 rep tool
    cold_possible "$name" "$cold" || return 0
    scenario_now=$name
    say "scenario: $name"
    for ((rep = 0; rep <= reps; rep++)); do
        for tool in $(turn "$rep" program quiet driver rsync floor); do
            fresh_backup "$synced"
            timed_run "$name" "$tool" "$rep" "$churned" "$dst" "$cold"
            if ours "$tool"; then verify "$name, $tool, repetition $rep" "$churned" "$dst"; fi
        done
    done
}

# The program's peak resident memory on a re-run with nothing to do: the many-files tree against
# an empty one, report on.
peak_memory() {
    local src=$1 copy=$2 label=$3 kib
    rm -f "$progdir"/*.twr
    fresh_backup "$copy"
    write_conditions "$src" "$dst"
    if ! /usr/bin/time -v -o "$work/time.out" env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM \
        HOME="$benchhome" XDG_CONFIG_HOME="$benchhome/.config" XDG_DATA_HOME="$benchhome/.local/share" \
        XDG_RUNTIME_DIR="$benchhome/run" "$progdir/tarnwick32" bench_report /X >"$work/last_run.out" 2>&1; then
        loud_failure "the program's memory run on $label ended with an error"
        head -n 20 "$work/last_run.out" >&2
    fi
    kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.out")
    printf '%s\t%s\n' "$label" "$kib" >>"$work/memory.tsv"
    echo "   peak resident memory on $label: $((kib / 1024)) MiB"
}

report() {
    python3 - "$results" "$work/failed.txt" "$quick" "$can_drop" "$reps" "$small_files" "$large_desc" \
        "$many_files" "$work/memory.tsv" "$(nproc)" <<'PY'
import statistics
import sys
from collections import defaultdict

(path, failed_path, quick, dropped, reps, small_files, large_desc, many_files, memory_path,
 cores) = sys.argv[1:]
with open(failed_path) as f:
    failed = set(f.read().split())
runs = defaultdict(list)
with open(path) as f:
    for line in f:
        scenario, tool, _rep, alone, with_sync = line.rstrip("\n").split("\t")
        runs[(scenario, tool)].append((float(alone), float(with_sync)))

# The program with the report off is what the targets count; rsync and cp -a as the peers.
rows = [
    ("small-first", "1 small: first copy", {"cp": 0.9, "cp+sync": 0.5}),
    ("small-nothing", "2 small: nothing to do", {"rsync": 0.5}),
    ("small-nothing-cold", "3 small: nothing, cold", {"rsync": 0.6}),
    ("small-churn", "4 small: after 1% churn", {"rsync": 0.6}),
    ("large-first", "5 large: first copy", {"cp": 1.05, "cp+sync": 0.5}),
    ("many-nothing", f"6 {int(many_files) // 1000}k: nothing to do", {"rsync": 0.5}),
]
tools = [("program", "program, report on"), ("quiet", "program, report off"),
         ("noflush", "program, no flush"), ("driver", "bench driver"), ("rsync", "rsync -a --delete"), ("cp", "cp -a"),
         ("floor", "stat floor")]
DRIVER_LIMIT = 1.1


def median(scenario, tool, column=0):
    values = [r[column] for r in runs.get((scenario, tool), [])]
    return statistics.median(values) if values else None


def spread(scenario, tool):
    values = [r[0] for r in runs.get((scenario, tool), [])]
    if len(values) < 2:
        return None
    return (max(values) - min(values)) / statistics.median(values)


def ratio(a, b):
    return a / b if a is not None and b else None


def fmt(value, width, digits=2):
    return f"{value:{width}.{digits}f}" if value is not None else f"{'-':>{width}}"


print(f"\nMedians of {reps} runs, seconds of wall-clock; {'quick' if quick == '1' else 'full'} trees: "
      f"small = {small_files} files of 0-16 KiB, large = {large_desc}, many = {many_files} files; "
      f"{cores} cores.")
print("Rows are warm (the master read once before) unless marked cold; "
      + ("the cold rows drop the page cache before every run." if dropped == "1"
         else "the page cache could NOT be dropped: the cold rows are left out."))
print("spread = (slowest - fastest) / median of the runs of that tool.")

missed = 0
summary = []
for scenario, label, targets in rows:
    if not any((scenario, t) in runs for t, _ in tools):
        continue
    print(f"\n{label}{'   [WRONG RESULT: see FAILED above]' if scenario in failed else ''}")
    print(f"  {'tool':<22}{'median':>8}{'spread':>8}{'+sync':>8}{'/rsync':>8}{'/cp -a':>8}{'/driver':>8}{'/floor':>8}")
    peers = {t: median(scenario, t) for t, _ in tools}
    for tool, name in tools:
        m = peers[tool]
        if m is None:
            continue
        s = spread(scenario, tool)
        print(f"  {name:<22}{fmt(m, 8, 3)}{(f'{s * 100:7.0f}%' if s is not None else f'{chr(45):>8}')}"
              f"{fmt(median(scenario, tool, 1), 8, 3)}"
              f"{fmt(ratio(m, peers['rsync']), 8)}{fmt(ratio(m, peers['cp']), 8)}"
              f"{fmt(ratio(m, peers['driver']), 8)}{fmt(ratio(m, peers['floor']), 8)}")
    verdicts = []
    for peer, limit in list(targets.items()) + [("driver", DRIVER_LIMIT)]:
        # "cp+sync": cp -a followed by the sync that puts its copies on the disk, as the
        # program's own flush at the end of a run does.
        r = ratio(peers["quiet"], median(scenario, "cp", 1) if peer == "cp+sync" else peers[peer])
        if r is None:
            continue
        met = r <= limit
        missed += not met
        verdicts.append(f"<= {limit} x {'cp -a' if peer == 'cp' else 'cp -a + sync' if peer == 'cp+sync' else peer}: "
                        f"{'met' if met else 'MISSED'}")
    print(f"  program, report off: {'; '.join(verdicts) if verdicts else '-'}")
    summary.append((label, ratio(peers["quiet"], peers["rsync"]), ratio(peers["quiet"], peers["cp"]),
                    ratio(peers["quiet"], peers["driver"]), ratio(peers["program"], peers["driver"]),
                    ratio(peers["driver"], peers["rsync"]), ratio(peers["floor"], peers["rsync"])))

print("\nRatios of medians (the program with the report off unless said):")
print(f"  {'scenario':<26}{'/rsync':>8}{'/cp -a':>8}{'/driver':>8}{'on/drv':>8}{'drv/rs':>8}{'flr/rs':>8}")
for label, *values in summary:
    print(f"  {label:<26}" + "".join(fmt(v, 8) for v in values))

try:
    with open(memory_path) as f:
        memory = dict(line.rstrip("\n").split("\t") for line in f if line.strip())
except FileNotFoundError:
    memory = {}
if "empty" in memory and "many" in memory:
    empty_mib, many_mib = int(memory["empty"]) / 1024, int(memory["many"]) / 1024
    growth = many_mib - empty_mib
    print(f"\nPeak resident memory of the program: {empty_mib:.0f} MiB on an empty tree, "
          f"{many_mib:.0f} MiB on {many_files} files: {growth:+.0f} MiB "
          f"(target <= 64 MiB above: {'met' if growth <= 64 else 'MISSED'})")
    missed += growth > 64
print(f"\ntargets missed: {missed}")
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
    build_tools
    check_cache_drop
    : >"$results"
    : >"$work/failed.txt"
    : >"$work/memory.tsv"

    say "building trees in $trees"
    local many_tops
    if ((quick)); then
        small_files=5000 large_desc="2 x 64 MiB" many_tops=20
        "$here/make_trees.sh" --quick "$trees"
    else
        small_files=50000 large_desc="8 x 256 MiB" many_tops=200
        "$here/make_trees.sh" "$trees"
    fi
    many_files=$((many_tops * 1000))
    if ((!first_only)); then
        "$here/make_trees.sh" many "$trees" "$many_tops"
        rm -rf "$synced" "$churned" "$many_synced" "$empty"
        mkdir -p "$empty"
        cp -a "$trees/small" "$synced"
        cp -a "$trees/small" "$churned"
        cp -a "$trees/many" "$many_synced"
        "$here/make_trees.sh" churn "$churned"
    fi

    scenario_first_copy small-first "$trees/small" 0
    if ((!first_only)); then
        scenario_nothing_to_do small-nothing "$trees/small" "$synced" 0
        scenario_nothing_to_do small-nothing-cold "$trees/small" "$synced" 1
        scenario_churn small-churn 0
    fi
    scenario_first_copy large-first "$trees/large" 0
    if ((!first_only)); then
        scenario_nothing_to_do many-nothing "$trees/many" "$many_synced" 0
        scenario_now=memory
        say "peak memory of the program"
        peak_memory "$empty" "$empty" empty
        peak_memory "$trees/many" "$many_synced" many
    fi
    rm -rf "$dst"

    report
    echo "raw times: $results; took $(($(date +%s) - started)) s"
    if ((failures)); then
        printf '\n!!! %d FAILURE(S) above: the times of a wrong run mean nothing.\n' "$failures" >&2
        exit 1
    fi
}

main
