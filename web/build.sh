#!/usr/bin/env bash
# Builds the game as a web page with Debian's emscripten into site/ at the top of the
# checkout: index.html, the program's script index.js and index.wasm with the service
# worker that keeps them for playing offline, the whole page, ready to be served or
# copied to any static web host. The build itself lives in build-web/.
set -euo pipefail
Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Build="$Root/build-web"
Site="$Root/site"

for tool in emcmake emcc; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: install Debian's emscripten package (apt-get install emscripten)" >&2
        exit 1
    fi
done
if [[ ! -f /usr/share/javascript/qrcode-generator/qrcode.js ]]; then
    echo "the QR code encoder is missing: install Debian's node-qrcode-generator package" >&2
    exit 1
fi
# A node from outside Debian does not look where Debian keeps acorn.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emcmake cmake -S "$Root" -B "$Build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$Build" -j "$(nproc)"
rm -rf "$Site"
mkdir -p "$Site"
cp "$Build/page/index.html" "$Build/page/index.js" "$Build/page/index.wasm" "$Build/page/service-worker.js" "$Site/"
echo "The page is in ${Site#"$Root"/}/"
