#!/usr/bin/env bash
# Makes the fuzzer's seed corpus: one short, small clip per container a user is likely to
# bring. Usage: make-seeds.sh FFMPEG OUTPUT_DIR
set -euo pipefail
ffmpeg="$1"
out="$2"
mkdir -p "$out"
av=(-f lavfi -i "testsrc2=size=64x48:rate=10:duration=0.6"
    -f lavfi -i "sine=frequency=440:sample_rate=22050:duration=0.6")
a=(-f lavfi -i "sine=frequency=440:sample_rate=22050:duration=0.6")
make() {
    local name="$1"
    shift
    "$ffmpeg" -nostdin -hide_banner -loglevel error -y "$@" -shortest "$out/$name"
}
make seed.mp4 "${av[@]}" -c:v libx264 -preset ultrafast -c:a aac -b:a 32k
make seed.mkv "${av[@]}" -c:v mpeg4 -c:a libvorbis
make seed.avi "${av[@]}" -c:v mpeg4 -vtag XVID -c:a libmp3lame -b:a 32k
make seed.flv "${av[@]}" -c:v flv -c:a libmp3lame -ar 22050 -b:a 32k
make seed.mpg "${av[@]}" -r 25 -c:v mpeg1video -c:a mp2 -ar 44100 -b:a 64k
make seed.webm "${av[@]}" -c:v libvpx -deadline realtime -c:a libvorbis
make seed.mp3 "${a[@]}" -c:a libmp3lame -b:a 32k
make seed.wav "${a[@]}" -c:a pcm_s16le
make seed.ogg "${a[@]}" -c:a libvorbis
