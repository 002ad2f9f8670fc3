#!/usr/bin/env bash
# No file in src/ over 800 lines and no function over 120 (tools/check-sizes.py):
# a file or function that grows is split along its seams when it grows.
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 tools/check-sizes.py
