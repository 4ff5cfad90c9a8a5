#!/usr/bin/env bash
# Takes the screenshot of the Simulate dialog under Xvfb (docs/simulate-dialog.png), as
# "Simulation" opens it over a program folder in a temporary folder, in the Japanese locale.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
build=${BUILD_DIR:-build}   # another build folder may be named, so that a build in use is left alone

bash scripts/install-deps.sh
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarn_show_simulate_dialog tarn_screen_grab >/dev/null

work=$(mktemp -d /tmp/tarnwick-shot-XXXXXX)
display=:$((90 + RANDOM % 9))
cleanup() {
  [ -n "${program_pid:-}" ] && kill "$program_pid" 2>/dev/null || true
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/Tarnwick"

Xvfb "$display" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
export DISPLAY=$display XDG_CONFIG_HOME=$work/config LANG=ja_JP.UTF-8
unset QT_QPA_PLATFORM

"$build"/tools/tarn_show_simulate_dialog "$work/Tarnwick" &
program_pid=$!
"$build"/tools/tarn_screen_grab "$top/docs/simulate-dialog.png" 300
kill "$program_pid"; wait "$program_pid" 2>/dev/null || true
program_pid=
echo "Wrote docs/simulate-dialog.png"

# The Editor Settings dialog (docs/editor-settings-dialog.png), as File > Editor Settings opens
# it with the settings of a first start.
cmake --build "$build" -j"$(nproc)" --target tarn_show_editor_settings_dialog >/dev/null
"$build"/tools/tarn_show_editor_settings_dialog &
program_pid=$!
"$build"/tools/tarn_screen_grab "$top/docs/editor-settings-dialog.png" 300
kill "$program_pid"; wait "$program_pid" 2>/dev/null || true
program_pid=
echo "Wrote docs/editor-settings-dialog.png"
