#!/usr/bin/env bash
# The window benchmark's preview measure on a slow share (see bench/README.md): makes a few
# clips once (kept in WORK/source), shows them through bench/slowshare.py at WORK/share with
# every read taking 200 ms, and runs chenfan_window_bench --preview-dir on that share. Needs
# python3-fusepy, fuse3 and the right to mount (/dev/fuse).
#
#   bench/run_preview_bench.sh [--stalls]
#
# CHENFAN_WINDOW_BENCH names the benchmark program (default: build/chenfan_window_bench, so
# that two builds can be measured on the same clips), CHENFAN_PREVIEW_WORK the work folder
# (default /tmp/chenfan-preview-bench), SLOWSHARE_DELAY the seconds per read (default 0.2).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bench="${CHENFAN_WINDOW_BENCH:-${CHENFAN_BUILD_DIR:-$root/build}/chenfan_window_bench}"
work="${CHENFAN_PREVIEW_WORK:-/tmp/chenfan-preview-bench}"
delay="${SLOWSHARE_DELAY:-0.2}"
mkdir -p "$work/source" "$work/share"

# Five clips of 640x480 with sound, 4 to 8 s, in the containers users bring most.
clip() {
    local name="$1" seconds="$2"
    shift 2
    [ -f "$work/source/$name" ] && return 0
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "testsrc2=size=640x480:rate=25:duration=$seconds" \
        -f lavfi -i "sine=frequency=440:duration=$seconds" "$@" -shortest "$work/source/part-$name"
    mv "$work/source/part-$name" "$work/source/$name"
}
clip a.mp4 6 -c:v libx264 -preset ultrafast -b:v 2M -c:a aac
clip b.mkv 4 -c:v libx264 -preset ultrafast -b:v 3M -c:a libmp3lame
clip c.avi 8 -c:v mpeg4 -b:v 2M -c:a libmp3lame
clip d.mov 5 -c:v mpeg4 -b:v 3M -c:a aac
clip e.flv 6 -c:v flv1 -b:v 2M -c:a libmp3lame -ar 44100

if mountpoint -q "$work/share"; then
    fusermount -u "$work/share"
fi
/usr/bin/python3 "$root/bench/slowshare.py" "$work/source" "$work/share" --delay "$delay" &
share_pid=$!
unmount() {
    fusermount -u "$work/share" 2>/dev/null || true
    wait "$share_pid" 2>/dev/null || true
}
trap unmount EXIT
for _ in $(seq 50); do
    mountpoint -q "$work/share" && break
    sleep 0.1
done
mountpoint -q "$work/share" || { echo "the slow share did not mount" >&2; exit 1; }

"$bench" --preview-dir "$work/share" --work "$work" "$@"
