#!/usr/bin/env bash
# Builds the page (web/build.sh) and serves site/ on the loopback address only, for
# playing in a browser of this machine: ./web/serve.sh [port] (on a port already taken,
# the next free one).
set -euo pipefail
Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Port=${1:-8080}
source "$Root/play.sh"
# What the page needs: emscripten and the QR code encoder, and the host tools' compiler,
# zlib and console fonts.
install_missing build-essential cmake zlib1g-dev console-setup-linux emscripten node-qrcode-generator python3
bash "$Root/web/build.sh"
exec /usr/bin/python3 "$Root/web/serve.py" "$Root/site" "$Port"
