#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages the project needs, only those that are missing.
set -euo pipefail
packages=(cmake make g++ pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev libgtest-dev libgmock-dev
          fonts-dejavu-core libcli11-dev libcadical-dev zlib1g-dev help2man golly parallel dpkg-dev file
          nlohmann-json3-dev lua5.3 libfmt-dev libpng-dev libgif-dev python3-pil
          openssh-server rsync iproute2 pybind11-dev python3-pybind11 python3-pytest python3-tqdm
          python3-dev)
# `install-deps.sh slurm`: also a one-node Slurm cluster's daemons, for `make slurm-check`.
[ "${1:-}" = slurm ] && packages+=(slurmctld slurmd slurm-client munge)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
