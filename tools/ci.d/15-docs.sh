#!/usr/bin/env bash
# The documents name files, functions and tests that exist: a rename that leaves
# README.md, CONTRIBUTING.md or docs/ behind fails here (tools/check-docs.py).
set -euo pipefail
cd "$(dirname "$0")/../.."
python3 tools/check-docs.py
