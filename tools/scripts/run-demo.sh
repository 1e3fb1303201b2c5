#!/usr/bin/env bash
# Runs the demo game in a window when a display exists; otherwise says how to see it.
set -u
engine="$1"; game="$2"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$engine" "$game"
fi
echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set)."
echo "Running the demo headless for 600 frames instead; its last frame is written to build/demo-last.png."
echo "To watch it in a window without a screen, run:  xvfb-run -s '-screen 0 1920x1080x24' $engine $game"
"$engine" -headless -frames 600 -shot 600:build/demo-last.png "$game"
