#!/usr/bin/env bash
# The Debian package as a user gets it: build it with Debian's hardening flags,
# check it with lintian, install it with apt, use the installed command line,
# manual pages and window, remove it again.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The everyday build folder is configured with dpkg-buildflags' flags (tools/setup.sh),
# so the package holds the very programs the tests ran. A folder made before that, or
# by hand with other flags, gets a package build folder of its own.
if [ -z "${DEB_BUILD_DIR:-}" ]; then
  DEB_BUILD_DIR=build-deb
  cache="${BUILD_DIR:-build}/CMakeCache.txt"
  if grep -q '^CMAKE_CXX_FLAGS:STRING=.*-D_FORTIFY_SOURCE=2 .*-fstack-protector-strong' "$cache" 2>/dev/null \
    && grep -q '^CMAKE_EXE_LINKER_FLAGS:STRING=.*-z,relro.*-z,now' "$cache"; then
    DEB_BUILD_DIR=${BUILD_DIR:-build}
  fi
fi

./tools/ensure-packages.sh dpkg-dev desktop-file-utils appstream xvfb xauth xdotool imagemagick \
  x11-utils lintian scdoc man-db

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"

work=$(mktemp -d)
chmod 755 "$work"
installed=""
cleanup() {
  if [ -n "$installed" ]; then
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq pennacard >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "40-package: $*" >&2; exit 1; }

# The package, built as Debian builds its own: the flags of dpkg-buildflags (with
# every hardening feature), and no build type of CMake's adding flags of its own.
if [ ! -f "$DEB_BUILD_DIR/build.ninja" ]; then
  (
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    CXXFLAGS="$CPPFLAGS $CXXFLAGS" CFLAGS="$CPPFLAGS $CFLAGS" LDFLAGS="$LDFLAGS" \
      cmake -S . -B "$DEB_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=None -DPENNACARD_TESTS=OFF \
      -DPENNACARD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr ${CMAKE_ARGS:-} >"$work/configure.log" \
      || { cat "$work/configure.log"; exit 1; }
  ) || fail "configuring $DEB_BUILD_DIR failed"
fi
echo "packaging the build in $DEB_BUILD_DIR"
cmake --build "$DEB_BUILD_DIR"
cpack --config "$DEB_BUILD_DIR/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/cpack.log" \
  || { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/pkg/pennacard_*_amd64.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "no pennacard_<version>_amd64.deb was made"
echo "built $(basename "$deb")"
dpkg-deb --field "$deb" Depends | grep -q libqt6widgets6 || fail "the package declares no Qt dependency"
dpkg-deb --field "$deb" Depends | grep -q libsqlite3 || fail "the package declares no SQLite dependency"
dpkg-deb --field "$deb" Depends | grep -q libsecret-1-0 \
  || fail "the package does not depend on libsecret-1-0, which the keyring needs at run time"
for recommended in qt6-translations-l10n xdg-utils; do
  dpkg-deb --field "$deb" Recommends | grep -q "$recommended" \
    || fail "the package does not recommend $recommended"
done

# Debian's own checks, the pedantic ones included: no error and no warning.
lintian --pedantic --display-info --display-experimental "$deb" >"$work/lintian.log" 2>&1 || true
cat "$work/lintian.log"
if grep -E '^(E|W): ' "$work/lintian.log" >/dev/null; then
  fail "lintian finds errors or warnings in $(basename "$deb")"
fi

installed=yes
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "$deb" >"$work/apt.log" \
  || { cat "$work/apt.log"; fail "apt-get install failed"; }

# Files a desktop expects, each where it looks for it.
for f in /usr/bin/pennacard /usr/bin/pennacard-cli /usr/share/pennacard/empty.db \
         /usr/share/pennacard/Languages/LanguageCodes.csv /usr/share/pennacard/help/index.html \
         /usr/share/applications/example.kestrin.pennacard.desktop \
         /usr/share/icons/hicolor/scalable/apps/pennacard.svg \
         /usr/share/man/man1/pennacard.1.gz /usr/share/man/man1/pennacard-cli.1.gz \
         /usr/share/doc/pennacard/changelog.gz /usr/share/bash-completion/completions/pennacard-cli; do
  [ -e "$f" ] || fail "missing after install: $f"
done
metainfo=$(ls /usr/share/metainfo/*.metainfo.xml 2>/dev/null \
  | xargs -r grep -l '<launchable type="desktop-id">example.kestrin.pennacard.desktop<' | head -1)
[ -n "$metainfo" ] || fail "no AppStream metadata installed"
[ "$(basename "$metainfo" .metainfo.xml)" = example.kestrin.pennacard ] \
  || fail "$metainfo is not named after the launcher"
desktop-file-validate /usr/share/applications/example.kestrin.pennacard.desktop
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" \
  || { cat "$work/appstream.log"; fail "appstreamcli rejects $metainfo"; }

# The manual pages as man shows them, and the version they are of.
for page in pennacard pennacard-cli; do
  text=$(MANWIDTH=80 man -P cat "$page" 2>"$work/man.log") || { cat "$work/man.log"; fail "man $page failed"; }
  grep -q "EXIT STATUS" <<<"$text" || fail "man $page has no EXIT STATUS"
  [ ! -s "$work/man.log" ] || { cat "$work/man.log"; fail "man $page warns"; }
done
for command in query add edit show list import-vcard export-vcard empty-trash; do
  MANWIDTH=80 man -P cat pennacard-cli | grep -q "^ *$command" || fail "man pennacard-cli lacks $command"
done
version=$(/usr/bin/pennacard-cli --version)
[ "$version" = "pennacard-cli $(dpkg-deb --field "$deb" Version)" ] \
  || fail "pennacard-cli --version printed: $version"

# The installed command line finds its empty.db in share/pennacard.
mkdir -p "$work/cli"
books=$(/usr/bin/pennacard-cli --data "$work/cli" books)
grep -q "My Address Book" <<<"$books" || fail "pennacard-cli books printed: $books"

# A data folder for the window, filled by the installed command line.
home="$work/home"
data="$home/.local/share"
mkdir -p "$data/KESTRIN/Pennacard"
printf '%s\r\n' "BEGIN:VCARD" "VERSION:3.0" "N:Lindqvist;Maja;;;" "FN:Maja Lindqvist" \
  "TEL;TYPE=CELL:+46 70 123 45 67" "BDAY:1986-04-12" "END:VCARD" \
  "BEGIN:VCARD" "VERSION:3.0" "N:Okafor;Chidi;;;" "FN:Chidi Okafor" "ORG:Harbour Lights" "END:VCARD" \
  >"$work/contacts.vcf"
imported=$(/usr/bin/pennacard-cli --data "$data/KESTRIN/Pennacard" import-vcard "$work/contacts.vcf")
grep -q "Imported 2 contacts" <<<"$imported" || fail "pennacard-cli import-vcard printed: $imported"

# The window runs as an ordinary user would run it: as root /usr/bin would pass
# the writability probe and become the data folder.
runner=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$home"
  runner=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
fi
cat >"$work/window.sh" <<'EOF'
#!/usr/bin/env bash
# Runs inside xvfb-run: start the window on a data home, find it, optionally
# take a picture, quit with Ctrl+Q and expect a clean exit.
set -uo pipefail
window() { # XDG data home, screenshot file or ""
  XDG_DATA_HOME="$1" /usr/bin/pennacard >"$OUT/window.log" 2>&1 &
  local pid=$! wid="" status
  for _ in $(seq 1 100); do
    wid=$(xdotool search --name '^Pennacard$' 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "$wid" ]; then
    echo "no window titled \"Pennacard\""; cat "$OUT/window.log"; kill "$pid" 2>/dev/null; return 1
  fi
  sleep 1
  if [ -n "$2" ]; then import -window root "$2" || { kill "$pid"; return 1; }; fi
  xdotool windowfocus --sync "$wid" 2>/dev/null || true
  xdotool key --clearmodifiers ctrl+q
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$pid" 2>/dev/null; then
    echo "Ctrl+Q did not close the window"; kill "$pid"; return 1
  fi
  wait "$pid"
  status=$?
  [ "$status" -eq 0 ] || { echo "the window exited with status $status"; cat "$OUT/window.log"; return 1; }
}
# A first start makes its store in the per-user folder; then the prepared one.
window "$HOME/fresh" "" || exit 1
[ -f "$HOME/fresh/KESTRIN/Pennacard/books.db" ] || { echo "no books.db in the per-user folder"; exit 1; }
window "$HOME/.local/share" "$OUT/screen.png"
EOF
mkdir -p "$work/out"
[ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$work/out"
# A display number of its own, and a second try on another: a dead server's socket
# left in /tmp/.X11-unix by another user makes xvfb-run's own choice fail to connect.
ran=""
for attempt in 1 2; do
  display=$((200 + RANDOM % 500))
  if "${runner[@]}" env PATH=/usr/bin:/bin HOME="$home" OUT="$work/out" LANG=C.UTF-8 \
    xvfb-run -n "$display" -e "$work/out/xvfb.log" -s "-screen 0 1024x768x24" \
    bash "$work/window.sh"; then
    ran=yes
    break
  fi
  echo "attempt $attempt on display :$display failed"; cat "$work/out/xvfb.log" 2>/dev/null || true
done
[ -n "$ran" ] || fail "the installed window failed"
[ -s "$work/out/screen.png" ] || fail "no screenshot"
colours=$(convert "$work/out/screen.png" -format '%k' info:)
[ "$colours" -gt 16 ] || fail "the screenshot is blank ($colours colours)"
for f in books.db settings.ini chk.tmp start.sh; do
  [ ! -e "/usr/bin/$f" ] || fail "the window wrote /usr/bin/$f"
done
echo "installed window: found, pictured, closed with Ctrl+Q"

DEBIAN_FRONTEND=noninteractive $SUDO apt-get remove -y -qq pennacard >/dev/null
installed=""
[ ! -e /usr/bin/pennacard ] || fail "pennacard is still installed after apt-get remove"
echo "package: built, installed, used and removed"
