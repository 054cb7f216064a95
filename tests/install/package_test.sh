#!/bin/sh
# Builds the Debian package from the build tree into a temporary directory
# and checks its control data and contents, and lets lintian look for
# errors. Skipped (77) without dpkg-deb.
# Usage: package_test.sh CPACK BUILD_DIR "PROGRAM ..."
set -eu
cpack=$1 build=$2 programs=$3

command -v dpkg-deb >/dev/null 2>&1 || { echo "dpkg-deb not found"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cpack" -G DEB -B "$work" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || {
  cat "$work/cpack.log"; exit 1; }
set -- "$work"/tolumbra-sms_*.deb
[ -f "$1" ] || { echo "no tolumbra-sms_*.deb in:"; ls "$work"; exit 1; }
deb=$1

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tolumbra-sms ] || fail "Package is '$(field Package)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Section)" ] || fail "no Section"
[ -n "$(field Priority)" ] || fail "no Priority"
[ -n "$(field Description)" ] || fail "no Description"

depends=$(field Depends)
# Headers and static libraries are build-time only.
case "$depends" in *-dev*) fail "Depends names a -dev package: $depends" ;; esac
# What each program links at run time, as its package names it.
requires() {
  case " $programs " in *" $1 "*) ;; *) return 0 ;; esac
  shift
  for library in "$@"; do
    case "$depends" in
      *"$library "* | *"$library,"* | *"$library") ;;
      *) fail "Depends lacks $library: $depends" ;;
    esac
  done
}
requires tolumbra-sms libqt6widgets6 libxml2 fonts-wine
requires tolumbra libcurl4 libxml2
requires tolumbra-sandbox libxml2 libmicrohttpd12

dpkg-deb --contents "$deb" | awk '{ print $1 " " $2 " " $6 }' >"$work/contents"
hasEntry() { grep -q " \./$1\$" "$work/contents"; }
for path in usr/share/doc/tolumbra-sms/copyright usr/share/doc/tolumbra-sms/changelog.gz \
            usr/share/applications/com.tolumbra.Sms.desktop \
            usr/share/icons/hicolor/scalable/apps/com.tolumbra.Sms.svg \
            usr/share/icons/hicolor/48x48/apps/com.tolumbra.Sms.png; do
  hasEntry "$path" || fail "package lacks /$path"
done
for program in $programs; do
  hasEntry "usr/bin/$program" || fail "package lacks /usr/bin/$program"
  hasEntry "usr/share/man/man1/$program.1.gz" || fail "package lacks man1/$program.1.gz"
done
case " $programs " in *" tolumbra "*)
  for path in usr/share/bash-completion/completions/tolumbra usr/share/zsh/vendor-completions/_tolumbra; do
    hasEntry "$path" || fail "package lacks /$path"
  done ;;
esac
odd=$(grep -v -E '^(drwxr-xr-x|-rwxr-xr-x|-rw-r--r--) root/root ' "$work/contents" || true)
[ -z "$odd" ] || fail "entries not root-owned with standard modes: $odd"


# A symbol table left in a program means it was not stripped.
dpkg-deb -x "$deb" "$work/root"
if command -v readelf >/dev/null 2>&1; then
  for program in $programs; do
    if readelf -S -W "$work/root/usr/bin/$program" | grep -q -e ' \.symtab ' -e ' \.debug_'; then
      fail "usr/bin/$program is not stripped"
    fi
    if readelf -S -W "$work/root/usr/bin/$program" | grep -q ' \.comment '; then
      fail "usr/bin/$program carries a .comment section"
    fi
  done
fi

# Errors only: warnings and their wording vary between lintian releases.
if command -v lintian >/dev/null 2>&1; then
  report=$(lintian --fail-on error "$deb" 2>/dev/null) || fail "lintian: $report"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s) in $deb"; exit 1; }
echo "package checked: $(basename "$deb") Depends: $depends"
