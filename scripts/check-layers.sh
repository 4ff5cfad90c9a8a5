#!/usr/bin/env bash
# Fails on an include that runs against the direction of the layers (README, "Layers"): every
# folder of src/ may include its own headers and those of the folders it stands on, and no other.
# The logic (every folder below ui) includes no Qt header either.
set -euo pipefail
cd "$(dirname "$0")/../src"

# Each folder and the folders it may include, the ones below those included (as src/CMakeLists.txt
# links them).
declare -A may_use=(
  [platform]=""
  [core]="platform"
  [conditions]="core platform"
  [report]="core platform"
  [progress]="core platform"
  [engine]="report progress core platform"
  [run]="engine conditions report progress core platform"
  [simulation]="run engine conditions report progress core platform"
  [restore]="simulation run engine conditions report progress core platform"
  [app]="restore simulation run engine conditions report progress core platform"
  [ui]="app restore simulation run engine conditions report progress core platform"
  [programs]="ui app restore simulation run engine conditions report progress core platform"
)

faults=0
for folder in */; do
  folder=${folder%/}
  if [ -z "${may_use[$folder]+known}" ]; then
    echo "check-layers: src/$folder is in no layer: add it to this script and to src/CMakeLists.txt" >&2
    faults=$((faults + 1))
    continue
  fi
  allowed=" $folder ${may_use[$folder]} "
  while IFS=: read -r file _ target; do
    used=${target%%/*}
    if [[ "$allowed" != *" $used "* ]]; then
      echo "check-layers: src/$file includes \"$target\": $folder may not use $used" >&2
      faults=$((faults + 1))
    fi
  done < <(grep -rHnoE '^#include "[a-z_]+/[^"]+"' "$folder" --include='*.h' --include='*.cpp' \
             | sed -E 's/:#include "/:/; s/"$//')
  if [[ "$folder" != ui && "$folder" != programs ]]; then
    while IFS= read -r line; do
      echo "check-layers: src/$line: the logic includes no Qt header" >&2
      faults=$((faults + 1))
    done < <(grep -rHnE '^#include <Q[A-Za-z]*>' "$folder" --include='*.h' --include='*.cpp' || true)
  fi
done

if [ "$faults" -gt 0 ]; then
  echo "check-layers: $faults include(s) against the layers" >&2
  exit 1
fi
echo "check-layers: every include of src/ follows the layers"
