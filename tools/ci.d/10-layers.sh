#!/usr/bin/env bash
# The layers of the core are held by the build: each folder's library sees only its
# own folder and the folders it links (src/CMakeLists.txt). What include roots cannot
# stop is checked here:
#  - a path that climbs out of a folder ("../x.h", "store/../browse/x.h") reaches any
#    folder through the link of its own;
#  - Qt's root include folder comes with QtCore, so <QtWidgets/…> and <QtGui/…> resolve
#    in the core although the core links neither;
#  - a link in src/CMakeLists.txt that the code does not use, or an include of a
#    folder that is reached only through another library's link.
set -euo pipefail
cd "$(dirname "$0")/../.."

status=0
if grep -rnE '#include *["<]([^">]*/)?\.\./' src; then
  echo "10-layers: include through the folder's include root, never through ../" >&2
  status=1
fi
core="common text contact store browse i18n platform vcard csv exchange sync"
for d in $core; do
  if grep -rnE '#include *<(Qt(Widgets|Gui|Svg|OpenGL|PrintSupport)/|Q(Widget|Dialog|MessageBox|Application|GuiApplication|MainWindow|Image|Pixmap|Color|Font|Painter|Icon)>)' "src/$d"; then
    echo "10-layers: src/$d is core code: QtCore only, no QtGui or QtWidgets" >&2
    status=1
  fi
done
python3 tools/check-layer-links.py || status=1
exit $status
