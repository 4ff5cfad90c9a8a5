#!/usr/bin/env bash
# Builds the benchmark's master trees, and changes one of them the way a day's work would.
#
#   make_trees.sh [--quick] DIR   DIR/small/: 50,000 files of 0-16 KiB in 50 x 10 folders
#                                 DIR/large/: eight files of 256 MiB
#                                 (--quick: 5,000 small files, two large files of 64 MiB)
#   make_trees.sh churn DIR       in the small tree DIR: rewrites 1% of the files (new contents,
#                                 later mtime), deletes 1%, adds 1% new files
#   make_trees.sh many DIR TOPS   DIR/many/: TOPS x 1,000 files of 0-16 KiB in TOPS x 10 folders
#
# The trees are the same on every run: contents come from a seeded generator, and the small
# files carry fixed modification times.
set -euo pipefail

usage() {
    echo "usage: $0 [--quick] DIR | $0 churn DIR | $0 many DIR TOPS" >&2
    exit 2
}

# The small-file writer and the churn, in one python3 helper so that 50,000 files cost
# seconds rather than 50,000 processes.
small_tool() {
    python3 - "$@" <<'PY'
import os
import random
import sys

POOL_SEED = 3232
BASE_MTIME = 1_700_000_000   # 2023-11-14, whole seconds
MAX_SIZE = 16 * 1024


def make_pool():
    return random.Random(POOL_SEED).randbytes(4 * 1024 * 1024)


def contents(pool, rng, name):
    # A unique head (so no two files are alike) and a slice of the pool.
    size = rng.randrange(0, MAX_SIZE + 1)
    head = (name + "\n").encode()
    start = rng.randrange(0, len(pool) - MAX_SIZE)
    return (head + pool[start:start + size])[:size]


def write(path, data, mtime):
    with open(path, "wb") as out:
        out.write(data)
    os.utime(path, (mtime, mtime))


def build(root, tops, subs, files):
    pool = make_pool()
    rng = random.Random(1)
    serial = 0
    for t in range(tops):
        top = os.path.join(root, f"top{t:02d}")
        for s in range(subs):
            sub = os.path.join(top, f"sub{s:02d}")
            os.makedirs(sub)
            for f in range(files):
                name = f"file{f:03d}.dat"
                write(os.path.join(sub, name), contents(pool, rng, f"{sub}/{name}"),
                      BASE_MTIME + serial)
                serial += 1


def listing(root):
    found = []
    for folder, dirs, names in os.walk(root):
        dirs.sort()
        found.extend(os.path.join(folder, n) for n in sorted(names))
    return found


def churn(root):
    pool = make_pool()
    rng = random.Random(2)
    files = listing(root)
    count = max(1, len(files) // 100)
    chosen = rng.sample(files, 2 * count)
    for path in chosen[:count]:
        stamp = int(os.lstat(path).st_mtime) + 86_400
        write(path, contents(pool, rng, path + " (changed)"), stamp)
    for path in chosen[count:]:
        os.unlink(path)
    folders = sorted({os.path.dirname(p) for p in files})
    for n in range(count):
        path = os.path.join(rng.choice(folders), f"new{n:05d}.dat")
        write(path, contents(pool, rng, path), BASE_MTIME + 10_000_000 + n)
    print(f"churn: {count} changed, {count} deleted, {count} added")


if sys.argv[1] == "build":
    build(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), int(sys.argv[5]))
else:
    churn(sys.argv[2])
PY
}

# Real data in every block (no holes, no shared extents): one file from /dev/urandom, then
# copies of it, each made distinct by a stamp written at several places.
make_large() {
    local root=$1 count=$2 mib=$3
    mkdir -p "$root"
    head -c "$((mib * 1024 * 1024))" /dev/urandom >"$root/big0.bin"
    local i
    for ((i = 1; i < count; i++)); do
        cp --reflink=never "$root/big0.bin" "$root/big$i.bin"
        python3 - "$root/big$i.bin" "$i" <<'PY'
import os, sys
path, serial = sys.argv[1], int(sys.argv[2])
size = os.path.getsize(path)
with open(path, "r+b") as f:
    for where in (0, size // 2, size - 16):
        f.seek(where)
        f.write(f"copy {serial:08d}\n".encode()[:16].ljust(16, b"."))
PY
    done
}

main() {
    [[ $# -ge 1 ]] || usage
    if [[ $1 == churn ]]; then
        [[ $# -eq 2 && -d $2 ]] || usage
        small_tool churn "$2"
        return
    fi
    if [[ $1 == many ]]; then
        [[ $# -eq 3 && $3 =~ ^[1-9][0-9]*$ ]] || usage
        rm -rf "$2/many"
        mkdir -p "$2/many"
        small_tool build "$2/many" "$3" 10 100
        sync
        return
    fi
    local quick=0
    if [[ $1 == --quick ]]; then
        quick=1
        shift
    fi
    [[ $# -eq 1 ]] || usage
    local dir=$1
    rm -rf "$dir/small" "$dir/large"
    mkdir -p "$dir/small"
    if ((quick)); then
        small_tool build "$dir/small" 10 10 50
        make_large "$dir/large" 2 64
    else
        small_tool build "$dir/small" 50 10 100
        make_large "$dir/large" 8 256
    fi
    sync
}

main "$@"
