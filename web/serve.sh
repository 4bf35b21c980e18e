#!/usr/bin/env bash
# Builds the page (web/build.sh) and serves site/ on the loopback address only, for
# playing in a browser of this machine: ./web/serve.sh [port]
set -euo pipefail
Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Port=${1:-8080}
source "$Root/play.sh"
# What the page needs: emscripten, and the host tools' compiler, zlib and console fonts.
install_missing build-essential cmake zlib1g-dev console-setup-linux emscripten python3
bash "$Root/web/build.sh"
echo "Zirvanel in the browser: open http://127.0.0.1:$Port/ (Ctrl+C stops the server)"
cd "$Root/site"
exec /usr/bin/python3 -m http.server --bind 127.0.0.1 "$Port"
