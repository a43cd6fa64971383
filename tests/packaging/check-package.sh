#!/usr/bin/env bash
# Builds the Debian package from a build tree into a scratch folder and checks it with dpkg-deb:
# the exact list of files with their modes, the control fields, and the files that matter
# (prog.inf byte for byte, the launcher's link and help page, the manual page).
#   check-package.sh BUILD_DIR VERSION HAS_TARNWICK64(0|1)
set -euo pipefail
build=$1 version=$2 has_tarnwick64=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
problems=0
fail() { echo "FAIL: $*" >&2; problems=$((problems + 1)); }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }
deb="$work/tarnwick_${version}_amd64.deb"
[[ -f "$deb" ]] || { ls "$work" >&2; echo "FAIL: no $deb" >&2; exit 1; }

# Every file and link with its mode; folders are left out.
expected=(
    "-rwxr-xr-x ./usr/bin/tarnwick"
    "lrwxrwxrwx ./usr/bin/enginepick -> ../libexec/tarnwick/enginepick"
    "-rwxr-xr-x ./usr/libexec/tarnwick/enginepick"
    "-rw-r--r-- ./usr/share/applications/enginepick.desktop"
    "-rw-r--r-- ./usr/share/icons/hicolor/64x64/apps/enginepick.png"
    "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/enginepick.svg"
    "-rw-r--r-- ./usr/share/man/man1/tarnwick.1.gz"
    "-rw-r--r-- ./usr/share/tarnwick/outlook-version.html"
)
if [[ $has_tarnwick64 == 1 ]]; then
    expected+=(
        "-rwxr-xr-x ./usr/bin/tarnwick64"
        "-rw-r--r-- ./usr/libexec/tarnwick/prog.inf"
        "-rw-r--r-- ./usr/share/applications/tarnwick64.desktop"
        "-rw-r--r-- ./usr/share/icons/hicolor/scalable/apps/tarnwick64.svg"
        "-rw-r--r-- ./usr/share/tarnwick/docs/user-guide.html"
        "-rw-r--r-- ./usr/share/tarnwick/docs/window-blue.png"
        "-rw-r--r-- ./usr/share/tarnwick/docs/window-black.png"
        "-rw-r--r-- ./usr/share/tarnwick/docs/select-files.png"
        "-rw-r--r-- ./usr/share/tarnwick/docs/save-output.png"
        "-rw-r--r-- ./usr/share/tarnwick/docs/save-options.png"
        "-rw-r--r-- ./usr/share/tarnwick/docs/window-report.png"
    )
fi
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $2 = $3 = $4 = $5 = ""; print }' | tr -s ' ' | sort \
    >"$work/files"
printf '%s\n' "${expected[@]}" | sort >"$work/expected"
diff -u "$work/expected" "$work/files" >&2 || fail "file list differs (- expected, + in the package)"
dpkg-deb -c "$deb" | awk '$2 != "root/root" { print }' | grep . >&2 && fail "files not owned by root"

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == tarnwick ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == amd64 ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) == mail ]] || fail "Section: $(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^@]+@[^\>]+\>$ ]] || fail "Maintainer: $(field Maintainer)"
description=$(field Description)
synopsis=$(head -n 1 <<<"$description")
[[ -n $synopsis ]] || fail "no Description"
[[ $(sed -n 2p <<<"$description") != " $synopsis" ]] || fail "the synopsis is repeated"
[[ $(wc -l <<<"$description") -ge 3 ]] || fail "no long description"
depends=$(field Depends)
# Libraries of the command line (GMime, the C++ runtime) and of the launcher (Qt Widgets).
for package in libc6 libstdc++6 libgmime-3.0-0 libglib2.0-0 libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ ", $depends," == *", $package "* || ", $depends," == *", $package,"* ]] ||
        fail "Depends lacks $package: $depends"
done

dpkg-deb -x "$deb" "$work/root"
root=$work/root
[[ $(readlink -f "$root/usr/bin/enginepick") == "$root/usr/libexec/tarnwick/enginepick" ]] ||
    fail "bin/enginepick does not lead to the launcher"
# The launcher finds its help page at this place relative to itself.
[[ -f "$root/usr/libexec/tarnwick/../../share/tarnwick/outlook-version.html" ]] ||
    fail "help page not where the launcher looks"
zcat "$root/usr/share/man/man1/tarnwick.1.gz" | grep -q '^\.TH TARNWICK 1' || fail "manual page"
if [[ $has_tarnwick64 == 1 ]]; then
    # The window finds its help page at this place relative to itself.
    [[ -f "$root/usr/bin/../share/tarnwick/docs/user-guide.html" ]] ||
        fail "the window's help page is not where it looks"
    printf '/usr/bin/tarnwick64*/usr/bin/tarnwick64' | cmp - "$root/usr/libexec/tarnwick/prog.inf" ||
        fail "prog.inf does not name /usr/bin/tarnwick64 twice, without a line break"
fi
for entry in "$root"/usr/share/applications/*.desktop; do
    grep -q '^Type=Application$' "$entry" || fail "$entry: no Type"
    program=$(sed -n 's/^Exec=//p' "$entry")
    [[ -x "$root/usr/bin/$program" || -L "$root/usr/bin/$program" ]] ||
        fail "$entry: Exec=$program is not in /usr/bin"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    compgen -G "$root/usr/share/icons/hicolor/*/apps/$icon.*" >/dev/null || fail "$entry: no icon $icon"
done

[[ $problems == 0 ]] && echo "package $deb: all checks passed"
exit $((problems > 0))
