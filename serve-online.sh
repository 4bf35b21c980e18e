#!/usr/bin/env bash
# Serves online games on this machine: installs what is missing, builds the server
# into build/ (and the page into site/ when emscripten is installed), and starts it on
# the loopback, with its games kept in play/online-games.db; it prints the address to
# open. Another port: ./serve-online.sh 8123. Other options go to the server as they
# are (build/zirvanel-server --help tells them).
set -euo pipefail
Root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$Root/play.sh"

Port=8080
if (($# > 0)) && [[ "$1" =~ ^[0-9]+$ ]]; then
    Port=$1
    shift
fi

install_missing "${BuildPackages[@]}"
build_tree "$Root/build" --target zirvanel-server
Site=()
if command -v emcc >/dev/null; then
    install_missing node-qrcode-generator  # the invitations' QR codes
    bash "$Root/web/build.sh"
fi
if [[ -f "$Root/site/index.html" ]]; then
    Site=(--site "$Root/site")
else
    echo "No page in site/ (install emscripten to build it): the server serves the WebSocket alone."
fi
mkdir -p "$Root/play"
exec "$Root/build/zirvanel-server" --port "$Port" --db "$Root/play/online-games.db" "${Site[@]}" "$@"
