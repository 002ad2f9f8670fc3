#!/usr/bin/env bash
# Takes the README's screenshots from the real window under Xvfb:
#   docs/screenshots/main.png      the main window with contacts
#   docs/screenshots/details.png   a contact with a photo and an age
#   docs/screenshots/language.png  the language window
# The contacts are generated here and imported with pennacard-cli into a
# portable copy of the program, so the build directory and the user's own data
# are never touched. Rerun it from anywhere after a change to the window.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
BUILD_DIR=${BUILD_DIR:-build}
out="$root/docs/screenshots"

./tools/ensure-packages.sh xvfb xauth xdotool imagemagick x11-utils fonts-dejavu-core
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CMAKE_ARGS:-} >/dev/null
fi
cmake --build "$BUILD_DIR" --target pennacard pennacard-cli

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
app="$work/app"
mkdir -p "$app" "$out"
# A portable folder: the window keeps its data beside itself.
cp -r "$BUILD_DIR/bin/pennacard" "$BUILD_DIR/bin/pennacard-cli" "$BUILD_DIR/bin/empty.db" \
  "$BUILD_DIR/bin/Languages" "$BUILD_DIR/bin/help" "$app/"

# Portraits: a soft colour field with the person's initials.
portrait() { # file, inner colour, outer colour, initials
  convert -size 240x240 "radial-gradient:$2-$3" -gravity center \
    -font DejaVu-Sans-Bold -pointsize 96 -fill white -annotate +0+4 "$4" \
    -quality 85 "$1"
}
portrait "$work/maja.jpg" '#f6c453' '#c47f12' 'ML'
portrait "$work/tomas.jpg" '#4cc173' '#1d6b35' 'TB'
portrait "$work/ines.jpg" '#ec6f6b' '#9c2723' 'IC'

photo() { # a folded vCard 3.0 PHOTO property of a JPEG file
  printf 'PHOTO;ENCODING=b;TYPE=JPEG:\r\n'
  base64 -w 74 "$1" | sed 's/^/ /; s/$/\r/'
}
card() { # last, first, birthday, org, cell, email, "street|city", photo file, note
  printf '%s\r\n' "BEGIN:VCARD" "VERSION:3.0" "N:$1;$2;;;" "FN:$2 $1"
  [ -z "$3" ] || printf 'BDAY:%s\r\n' "$3"
  [ -z "$4" ] || printf 'ORG:%s\r\n' "$4"
  [ -z "$5" ] || printf 'TEL;TYPE=CELL:%s\r\n' "$5"
  [ -z "$6" ] || printf 'EMAIL;TYPE=INTERNET:%s\r\n' "$6"
  [ -z "$7" ] || printf 'ADR;TYPE=HOME:;;%s;;;%s\r\n' "${7%%|*}" "${7#*|}"
  [ -z "$8" ] || photo "$8"
  [ -z "${9:-}" ] || printf 'NOTE:%s\r\n' "$9"
  printf '%s\r\n' "END:VCARD"
}
{
  card Lindqvist Maja 1986-04-12 "Harbour Lights Studio" "+46 70 123 45 67" maja@harbourlights.example \
    "Strandvägen 12|Stockholm" "$work/maja.jpg" 'Met at the spring book fair.\nPrefers e-mail to calls.'
  card Okafor Chidi 1979-11-02 "Okafor & Sons" "+234 803 555 0101" chidi@okafor.example "" ""
  card Brandt Tomas 1992-07-30 "" "+49 151 5550 1234" tomas.brandt@mail.example "Lindenstraße 4|Berlin" \
    "$work/tomas.jpg"
  card Castillo Inés 1990-02-14 "Clínica del Sol" "+34 612 555 321" ines@clinicadelsol.example \
    "Calle Mayor 8|Madrid" "$work/ines.jpg"
  card Dubois Amélie "" "Atelier Dubois" "+33 6 55 50 12 34" amelie@atelier.example "" ""
  card Nakamura Kenji 1984-09-09 "" "+81 90 5555 0199" kenji@nakamura.example "" ""
  card Kowalski Ewa "" "City Library" "" ewa.k@library.example "" ""
  card Yılmaz Ahmet 1975-05-19 "" "+90 532 555 0147" "" "" ""
  card Abernathy George "" "Abernathy Joinery" "+44 7700 900123" "" "" ""
  card Rossi Giulia 1998-12-01 "" "+39 347 555 0123" giulia.rossi@posta.example "" ""
  card Silva Rafael "" "" "+55 11 95555 0100" rafael@silva.example "" ""
  card "van Dijk" Sanne 1988-03-23 "Polder Design" "" sanne@polder.example "" ""
  card Evans Harriet "" "" "+1 555 0100 200" harriet.evans@mail.example "" ""
  card Petrov Ivan 1969-08-15 "" "" "" "" ""
} >"$work/contacts.vcf"
"$app/pennacard-cli" --data "$app" import-vcard "$work/contacts.vcf"
printf '\xef\xbb\xbf[Settings]\r\nLanguageFile=English\r\n' >"$app/settings.ini"

cat >"$work/shoot.sh" <<'EOF'
#!/usr/bin/env bash
# Inside xvfb-run: drive the window with the keyboard and the pointer, picture it.
set -euo pipefail
cd "$APP"
./pennacard >"$WORK/window.log" 2>&1 &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
find_window() {
  for _ in $(seq 1 100); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1) && [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.1
  done
  echo "no window named $1" >&2; cat "$WORK/window.log" >&2; return 1
}
shot() { # window, file: the window alone, as an 8-bit palette PNG
  sleep 0.8
  import -window "$1" "$WORK/raw.png"
  convert "$WORK/raw.png" -strip -colors 255 -define png:compression-level=9 "$2"
}
click() { xdotool mousemove --window "$1" "$2" "$3" click 1; sleep 0.4; }

main=$(find_window '^Pennacard$')
xdotool windowmove "$main" 0 0
sleep 1.5
# Positions in the window at 96 dpi with DejaVu Sans: the list's first row
# starts at y 72 and its rows are 18 high; the menu bar's Help title sits at
# x 160, and Language... is the third item of its menu.
row() { echo $((72 + 18 * $1 + 9)); }
click "$main" 120 "$(row 1)"
shot "$main" "$OUT/main.png"

# Maja Lindqvist: a photo, a birthday with its age, an address and notes.
click "$main" 120 "$(row 10)"
shot "$main" "$OUT/details.png"

click "$main" 160 10
click "$main" 190 77
lang=$(find_window '^Language$')
shot "$lang" "$OUT/language.png"
xdotool key Escape
sleep 0.5
xdotool windowfocus "$main" 2>/dev/null || true
xdotool key ctrl+q
wait $pid
trap - EXIT
EOF
LANG=C.UTF-8 LC_ALL=C.UTF-8 LANGUAGE=en APP="$app" WORK="$work" OUT="$out" \
  xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" bash "$work/shoot.sh"
ls -l "$out"/main.png "$out"/details.png "$out"/language.png
