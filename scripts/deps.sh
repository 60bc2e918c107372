#!/usr/bin/env bash
# Installs the Debian packages that building, running, testing and packaging need, when any is
# missing. desktop-file-utils and appstream validate the installed desktop files; groff-base
# renders chenfan-cli's manual page; dpkg-dev and file let `cpack -G DEB` find the package's
# dependencies.
# Sourced by build.sh; safe to run again (it does nothing when everything is there).
set -euo pipefail

CHENFAN_PACKAGES=(
    cmake g++ make pkg-config
    qt6-base-dev qt6-multimedia-dev libqt6opengl6-dev qt6-svg-dev
    libavformat-dev libavcodec-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev
    libavcodec-extra
    ffmpeg
    fonts-wqy-microhei
    qt6-translations-l10n
    xvfb xauth imagemagick
    libgtest-dev
    clang-format
    clang libclang-rt-14-dev
    desktop-file-utils appstream
    groff-base
    dpkg-dev file
    dbus-daemon
    valgrind
)

missing=()
for p in "${CHENFAN_PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        sudo_cmd=()
    elif command -v sudo >/dev/null 2>&1; then
        sudo_cmd=(sudo)
    else
        echo "需要安装以下软件包，但当前用户不是 root 且没有 sudo: ${missing[*]}" >&2
        exit 1
    fi
    echo "+ ${sudo_cmd[*]:-} apt-get update"
    "${sudo_cmd[@]}" apt-get update
    echo "+ ${sudo_cmd[*]:-} apt-get install -y --no-install-recommends ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
