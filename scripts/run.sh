#!/usr/bin/env bash
# Builds the program and starts it. Arguments go to the program; without any, it mirrors a small
# demonstration tree in a temporary folder and shows the report block it wrote.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs" --target tarnwick32

program=build/src/tarnwick32
if (($#)); then
  exec "$program" "$@"
fi

demo=$(mktemp -d /tmp/tarnwick-demo-XXXXXX)
mkdir -p "$demo/From/Documents/letters" "$demo/From/Pictures" "$demo/To/old stuff"
echo "Dear reader" >"$demo/From/Documents/letters/letter 1.txt"
echo "写真" >"$demo/From/Pictures/写真.txt"
echo "notes" >"$demo/From/notes.txt"
echo "left over" >"$demo/To/old stuff/gone.txt"
echo "Mirroring $demo/From into $demo/To"
set +e
"$program" --run "$demo/From" "$demo/To"
status=$?
set -e
echo "Exit status $status. The backup now holds:"
(cd "$demo/To" && find . | sort)
echo "The block written to $(pwd)/build/src/report.twr:"
tail -n 20 build/src/report.twr | tr -d '\r'
