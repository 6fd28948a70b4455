#!/bin/sh
# The probe's four FFmpeg runs from a shell script, one after another, COUNT times: the reference
# for `bench/run probe`.
ffmpeg="$1"
count="$2"
i=0
while [ "$i" -lt "$count" ]; do
  "$ffmpeg" -version > /dev/null 2>&1
  "$ffmpeg" -hide_banner -hwaccels > /dev/null 2>&1
  "$ffmpeg" -hide_banner -encoders > /dev/null 2>&1
  "$ffmpeg" -hide_banner -filters > /dev/null 2>&1
  i=$((i + 1))
done
