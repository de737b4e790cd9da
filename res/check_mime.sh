#!/usr/bin/env bash
# Checks the file types the desktop package declares, for ctest:
#   res/check_mime.sh MIME_PACKAGE.xml
# The package is built into a private file type database with update-mime-database (which must
# take it without a word), and gio names the type of small files made here: the stereo sources
# by their names, an MPO whose name tells nothing by its MP index, a plain JPEG still as JPEG (a
# name's type wins over the content's, so an MPO named .jpg is a JPEG file to the desktop; the
# desktop entry takes those too). Without
# update-mime-database or gio the check is skipped.
set -euo pipefail
package=${1:?usage: check_mime.sh MIME_PACKAGE.xml}
for tool in update-mime-database gio; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed"; exit 0; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/share/mime/packages" "$work/files"
cp "$package" "$work/share/mime/packages/"
export XDG_DATA_HOME="$work/share" XDG_DATA_DIRS="${XDG_DATA_DIRS:-/usr/local/share:/usr/share}"
out=$(update-mime-database "$work/share/mime" 2>&1) || { echo "$out"; echo "update-mime-database rejects $package"; exit 1; }
[ -z "$out" ] || { echo "$out"; echo "update-mime-database warns about $package"; exit 1; }

# A JPEG start, then an Exif segment, then (for an MPO) the MP index's APP2 segment.
exif='\xff\xd8\xff\xe1\x00\x0aExif\x00\x00\x00\x00'
printf "${exif}"'\xff\xe2\x00\x30MPF\x00II*\x00\x08\x00\x00\x00' >"$work/files/camera"
printf "${exif}"'\xff\xe2\x00\x30MPF\x00MM\x00*\x00\x00\x00\x08' >"$work/files/motorola"
printf "${exif}"'\xff\xdb\x00\x43\x00' >"$work/files/plain"
printf "${exif}"'\xff\xe2\x00\x30ICC_PROFILE\x00' >"$work/files/profile"
printf "${exif}" >"$work/files/trip.MPO"
printf "${exif}" >"$work/files/trip.jps"
printf '\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR' >"$work/files/trip.pns"
status=0
while read -r name want; do
  got=$(gio info -a standard::content-type "$work/files/$name" | sed -n 's/.*standard::content-type: //p')
  if [ "$got" = "$want" ]; then echo "$name: $got"; else echo "$name: $got, not $want"; status=1; fi
done <<'CASES'
camera image/x-mpo
motorola image/x-mpo
plain image/jpeg
profile image/jpeg
trip.MPO image/x-mpo
trip.jps image/x-jps
trip.pns image/x-pns
CASES
exit $status
