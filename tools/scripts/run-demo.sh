#!/usr/bin/env bash
# Runs the demo game in a window when a display exists; otherwise plays it through
# headless with its input file and says how to see it.
set -u
engine="$1"; game="$2"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$engine" "$game"
fi
echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set)."
shot="$(dirname "$engine")/demo-shot.png"
if [ -f "$game/demo-input.txt" ]; then
  echo "Playing the demo headless with $game/demo-input.txt; a frame of it is written to $shot."
  "$engine" "$game" -headless -frames 3000 -input "$game/demo-input.txt" -shot "495:$shot" -log - 2>&1 | tail -n 3
else
  echo "Running the demo headless for 600 frames; a frame of it is written to $shot."
  "$engine" "$game" -headless -frames 600 -shot "600:$shot"
fi
echo "To watch it in a window without a screen, run:  xvfb-run -s '-screen 0 1920x1080x24' $engine $game"
