#!/usr/bin/env bash
# Builds the web page into site/ and measures it in headless chromium (bench/web_page.py),
# printing rows for the README's benchmark table: bash bench/web_benchmarks.sh
set -euo pipefail
Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$Root/web/build.sh" >&2
exec /usr/bin/python3 "$Root/bench/web_page.py" "$Root/site"
