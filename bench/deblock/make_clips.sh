#!/bin/sh
# Writes the clips the deblocking measurements use into DIR (default
# /tmp/zv_deblock): a textured source (mandelbrot zooming in, testsrc2
# moving), uncompressed, and its MPEG-4 encodings at -qscale:v 8, 16, 24 and
# 31 and an H.264 encoding at QP 40 with the loop filter off; plus a 1080p
# MPEG-4 clip for the benchmark. With PHOTO set to a picture of at least
# 720x400, a third source pans a 640x352 window across it (40 and 25 pixels
# a second).
set -e
DIR=${1:-/tmp/zv_deblock}
mkdir -p "$DIR"
FF="ffmpeg -hide_banner -loglevel error -y"
SOURCES="mandelbrot testsrc2"
if [ -n "$PHOTO" ]; then
  $FF -loop 1 -framerate 25 -i "$PHOTO" -vf "crop=640:352:x='t*40':y='t*25'" -frames:v 40 \
    -pix_fmt yuv420p "$DIR/photo.yuv"
  SOURCES="$SOURCES photo"
fi
for SRC in $SOURCES; do
  if [ "$SRC" != photo ]; then
    $FF -f lavfi -i "$SRC=size=640x352:rate=25" -frames:v 40 -pix_fmt yuv420p "$DIR/$SRC.yuv"
  fi
  for Q in 8 16 24 31; do
    $FF -f rawvideo -pix_fmt yuv420p -s 640x352 -r 25 -i "$DIR/$SRC.yuv" \
      -c:v mpeg4 -qscale:v $Q -g 12 "$DIR/$SRC-mpeg4-q$Q.avi"
  done
  $FF -f rawvideo -pix_fmt yuv420p -s 640x352 -r 25 -i "$DIR/$SRC.yuv" \
    -c:v libx264 -qp 40 -x264-params no-deblock=1 -g 12 "$DIR/$SRC-h264-qp40.mkv"
done
$FF -f lavfi -i "testsrc2=size=1920x1080:rate=25" -frames:v 4 -c:v mpeg4 -qscale:v 16 "$DIR/testsrc2-1080p-mpeg4-q16.avi"
