#!/usr/bin/env bash
# Every C++ file of the tree is as clang-format leaves it. To fix a failure, run
#   tools/format.sh
set -euo pipefail
cd "$(dirname "$0")/../.."
./tools/ensure-packages.sh clang-format
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' 2>/dev/null || find src tests bench fuzz -name '*.cpp' -o -name '*.h')
clang-format --dry-run -Werror "${files[@]}"
echo "clang-format: ${#files[@]} files clean"
