#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the benchmark need; only what is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libfontconfig-dev
  libgtest-dev libgmock-dev
  fonts-vlgothic xvfb xauth openbox x11-utils
  rsync e2fsprogs xfsprogs dosfstools fusefat util-linux libcap2-bin faketime
  acl attr openssh-server openssh-client sshfs
  # the mount table and volume labels, and file systems whose labels the tests read
  libmount-dev libblkid-dev exfatprogs exfat-fuse ntfs-3g
  # a program killed at a chosen call
  strace
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]})); then
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
