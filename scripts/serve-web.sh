#!/usr/bin/env bash
# Serves the built web edition (build/web/, made by scripts/build-web.sh) on
# 127.0.0.1 and prints its address. A port may be given (default 8080).
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/web/index.html ] || scripts/build-web.sh
exec node web/tests/server.mjs build/web "${1:-8080}"
