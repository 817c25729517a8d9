#!/usr/bin/env bash
# The desktop registration that `make install` writes, installed from the build folder (first argument)
# into a temporary prefix: Debian's desktop-file-validate accepts the entry, the entry starts
# "kelmu --shell-open" with the files, and the desktop's own cache tools give ".sg2" and ".gse" files
# the program's type and that type to the entry.
set -euo pipefail

build=$1
here=$(dirname "$0")
. "$here/common.sh"
need_tools cmake desktop-file-validate update-mime-database update-desktop-database
make_work

cmake --install "$build" --component desktop --prefix "$work/usr" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; echo "FAILED: the installation" >&2; exit 1; }
entry=$work/usr/share/applications/kelmu.desktop
[ -f "$entry" ] || { echo "FAILED: no $entry" >&2; exit 1; }
# Errors and warnings alike fail: the entry must pass as it stands.
said=$(desktop-file-validate "$entry" 2>&1) || { echo "FAILED: desktop-file-validate: $said" >&2; exit 1; }
[ -z "$said" ] || { echo "FAILED: desktop-file-validate said: $said" >&2; exit 1; }
grep -qx 'Exec=kelmu --shell-open %F' "$entry" || { echo "FAILED: Exec line" >&2; exit 1; }
grep -qx 'MimeType=application/x-kelmu-document;' "$entry" || { echo "FAILED: MimeType line" >&2; exit 1; }
[ -f "$work/usr/share/pixmaps/kelmu.xpm" ] || { echo "FAILED: no icon" >&2; exit 1; }

# The caches the installation rebuilt.
for pattern in '*.sg2' '*.gse'; do
    # globs2 lines are weight:type:pattern
    awk -F: -v p="$pattern" '$2 == "application/x-kelmu-document" && $3 == p { found = 1 } END { exit !found }' \
        "$work/usr/share/mime/globs2" ||
        { echo "FAILED: $pattern is not application/x-kelmu-document in globs2" >&2; exit 1; }
done
grep -qx 'application/x-kelmu-document=kelmu.desktop;' "$work/usr/share/applications/mimeinfo.cache" ||
    { echo "FAILED: the type does not open with kelmu.desktop" >&2; exit 1; }
echo "desktop entry and file types accepted"
