#!/usr/bin/env bash
# Shared by run.sh and test.sh: installs what is missing, configures and builds.
set -euo pipefail
cd "$(dirname "$0")/.."

./tools/ensure-packages.sh \
  build-essential cmake ninja-build pkg-config \
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev libgl-dev \
  qt6-image-formats-plugins \
  libsqlite3-dev libjpeg62-turbo-dev libuchardet-dev libicu-dev \
  libgtest-dev libbenchmark-dev qtkeychain-qt6-dev \
  qt6-translations-l10n python3-vobject radicale xvfb xauth x11-utils fonts-dejavu-core
# The manual pages are made from their scdoc sources at build time.
./tools/ensure-packages.sh scdoc
# The sync tests' second CardDAV server, and openssl for their self-signed certificate.
./tools/ensure-packages.sh xandikos openssl
# A second client on the same address book in the sync tests: vdirsyncer keeps a folder
# of cards in step with the server, and khard reads that folder.
./tools/ensure-packages.sh vdirsyncer khard
# The keyring tests start a Secret Service of their own (gnome-keyring-daemon in a
# session bus of dbus-run-session); QtKeychain reaches it through libsecret.
./tools/ensure-packages.sh libsecret-1-0 gnome-keyring dbus

BUILD_DIR=${BUILD_DIR:-build}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  # Debian's own compiler and linker flags, every hardening feature included: the
  # programs the tests run are the ones the package holds (tools/ci.d/40-package.sh).
  # Benchmarks build in their own Release tree (bench.sh), not in the everyday one.
  (
    eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
    CXXFLAGS="$CPPFLAGS $CXXFLAGS" CFLAGS="$CPPFLAGS $CFLAGS" LDFLAGS="$LDFLAGS" \
      cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPENNACARD_BENCH=OFF \
      ${CMAKE_ARGS:-}
  )
fi
# test.sh builds with warnings as errors; run.sh leaves a newer compiler's new warnings be.
if [ -n "${PENNACARD_WERROR:-}" ]; then
  cmake -B "$BUILD_DIR" -DPENNACARD_WERROR="$PENNACARD_WERROR" >/dev/null
fi
cmake --build "$BUILD_DIR"
