#!/usr/bin/env bash
# Takes the screenshots of docs/ under Xvfb: the main window with both pickers on a demo tree in
# a temporary folder, and the progress window during a run of that tree. Nothing of this
# machine's own folders shows: the program runs from a portable copy in the temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tarnwick32 tarn_screen_grab >/dev/null

work=$(mktemp -d /tmp/tarnwick-shot-XXXXXX)
display=:$((90 + RANDOM % 9))
cleanup() {
  [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/Tarnwick" "$work/Documents/Letters" "$work/Documents/Photos" "$work/Documents/写真" "$work/Backup"
cp build/src/tarnwick32 build/src/tarnwick32-windows "$work/Tarnwick/"
# Enough files that the run lasts a moment.
python3 - "$work/Documents/Letters" <<'PY'
import os, sys
for folder in range(40):
    path = os.path.join(sys.argv[1], "box %02d" % folder)
    os.makedirs(path)
    for number in range(1000):
        with open(os.path.join(path, "letter-%04d.txt" % number), "w") as out:
            out.write("note %d\n" % number)
PY
printf '** File Mirroring Conditions **\r\nNomalMode=yes\r\nUpDate= 0 \r\nTrashBox=no\r\nReport=yes\r\nChildDir=yes\r\nDriveA=%s\r\nDriveB=%s\r\nTimer=no\r\n' \
  "$work/Documents" "$work/Backup" >"$work/Tarnwick/demo.twc"
printf 'demo.twc\r\n\r\n' >"$work/Tarnwick/TwcSet.txt"

Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
export DISPLAY=$display XDG_CONFIG_HOME=$work/config LANG=ja_JP.UTF-8
unset QT_QPA_PLATFORM

# The main window, as a user sees it with the demo condition file current.
(cd "$work" && "$work/Tarnwick/tarnwick32") &
program_pid=$!
sleep 2
build/tools/tarn_screen_grab "$top/docs/main-window.png"
kill "$program_pid"; wait "$program_pid" 2>/dev/null || true
program_pid=

# The progress window, during an unattended run of the demo condition file.
(cd "$work" && "$work/Tarnwick/tarnwick32" demo /X) &
program_pid=$!
build/tools/tarn_screen_grab "$top/docs/progress-window.png" 400
wait "$program_pid" 2>/dev/null || true
program_pid=
echo "Wrote docs/main-window.png and docs/progress-window.png"
