#!/usr/bin/env bash
# Serves online games on this machine: installs what is missing, builds the server
# into build/ and the page into site/, and starts it on the loopback, with its games
# kept in play/online-games.db; it prints the address to open, where the page is. Another port: ./serve-online.sh 8123. Other options go to the server as they
# are (build/zirvanel-server --help tells them).
set -euo pipefail
Root=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$Root/play.sh"

Port=8080
if (($# > 0)) && [[ "$1" =~ ^[0-9]+$ ]]; then
    Port=$1
    shift
fi

# The page the players open at the printed address: Debian's emscripten builds it, with
# the QR code encoder of the invitations.
install_missing "${BuildPackages[@]}" emscripten node-qrcode-generator
build_tree "$Root/build" --target zirvanel-server
bash "$Root/web/build.sh"
mkdir -p "$Root/play"
exec "$Root/build/zirvanel-server" --port "$Port" --db "$Root/play/online-games.db" --site "$Root/site" "$@"
