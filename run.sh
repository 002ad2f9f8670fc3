#!/usr/bin/env bash
# Installs what is missing, builds, and starts Pennacard.
set -euo pipefail
cd "$(dirname "$0")"
./tools/setup.sh
exec "./${BUILD_DIR:-build}/bin/pennacard" "$@"
