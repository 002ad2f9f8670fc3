#!/usr/bin/env bash
# The layers of the core are held by the build: each folder's library sees only its
# own folder and the folders it links (src/CMakeLists.txt). Two ways around that are
# checked here: a relative include, and a widget header in a core folder.
set -euo pipefail
cd "$(dirname "$0")/../.."

status=0
if grep -rnE '#include "\.\./' src; then
  echo "10-layers: include through the folder's include root, not a relative path" >&2
  status=1
fi
core="common text contact store browse i18n platform vcard csv exchange sync"
for d in $core; do
  if grep -rnE '#include <Qt?Widgets|#include <Q(Widget|Dialog|MessageBox|Application|MainWindow)>' "src/$d"; then
    echo "10-layers: src/$d is core code and must not use QtWidgets" >&2
    status=1
  fi
done
exit $status
