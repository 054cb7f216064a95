#!/bin/sh
# Installs the build tree into a fresh prefix and checks that programs, the
# desktop entry, the icons and the manual pages land where a desktop and
# man(1) look for them, in a shape they accept.
# Usage: install_test.sh CMAKE BUILD_DIR "PROGRAM ..."
set -eu
cmake=$1 build=$2 programs=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/usr
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"; exit 1; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Every manual page must render without a single roff or man warning.
checkManual() {
  page=$1
  gzip -t "$page" 2>/dev/null || { fail "$page is not gzip data"; return; }
  command -v man >/dev/null 2>&1 || return 0
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
  [ -z "$warnings" ] || fail "$page renders with warnings: $warnings"
}

for program in $programs; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
  page=$prefix/share/man/man1/$program.1.gz
  if [ -f "$page" ]; then checkManual "$page"; else fail "man1/$program.1.gz missing"; fi
done

# The tool's completions: bash-completion loads its file by the command's
# name; zsh's file names the command it completes.
case " $programs " in *" tolumbra "*)
  bashCompletion=$prefix/share/bash-completion/completions/tolumbra
  zshCompletion=$prefix/share/zsh/vendor-completions/_tolumbra
  if [ -f "$bashCompletion" ]; then
    bash -n "$bashCompletion" || fail "bash completion has syntax errors"
    grep -q '^complete -F _tolumbra tolumbra$' "$bashCompletion" || fail "bash completion does not complete tolumbra"
  else
    fail "share/bash-completion/completions/tolumbra missing"
  fi
  if [ -f "$zshCompletion" ]; then
    [ "$(head -n 1 "$zshCompletion")" = "#compdef tolumbra" ] || fail "zsh completion lacks #compdef tolumbra"
  else
    fail "share/zsh/vendor-completions/_tolumbra missing"
  fi ;;
esac

# A desktop entry and its icons: checkApp APP_ID EXEC_LINE NAME.
checkApp() {
appId=$1
desktop=$prefix/share/applications/$appId.desktop
if [ -f "$desktop" ]; then
  grep -qx "Exec=$2" "$desktop" || fail "$appId: Exec is not $2"
  grep -qx "Name=$3" "$desktop" || fail "$appId: Name is not the application title"
  grep -qx 'Terminal=false' "$desktop" || fail "Terminal is not false"
  grep -qx "Icon=$appId" "$desktop" || fail "Icon does not name $appId"
  grep -q '^Categories=.*Network;' "$desktop" || fail "Categories lack Network"
  if command -v desktop-file-validate >/dev/null 2>&1; then
    report=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $report"
  fi
else
  fail "share/applications/$appId.desktop missing"
fi

icons=$prefix/share/icons/hicolor
svg=$icons/scalable/apps/$appId.svg
if [ -f "$svg" ]; then
  grep -q '<svg' "$svg" || fail "scalable icon is not SVG"
else
  fail "scalable icon missing"
fi
# Icon themes take a PNG's directory as its size; a mismatch shows blurred.
for size in 16 32 48 64 128 256; do
  png=$icons/${size}x${size}/apps/$appId.png
  if [ ! -f "$png" ]; then fail "${size}x${size} icon missing"; continue; fi
  set -- $(od -An -tu1 -N24 "$png")
  [ "$1 $2 $3 $4" = "137 80 78 71" ] || { fail "${size}x${size} icon is not PNG"; continue; }
  shift 16
  width=$(( ($1 << 24) + ($2 << 16) + ($3 << 8) + $4 ))
  height=$(( ($5 << 24) + ($6 << 16) + ($7 << 8) + $8 ))
  [ "$width" -eq "$size" ] && [ "$height" -eq "$size" ] ||
    fail "${size}x${size} icon is ${width}x${height}"
done

}

# The window takes no arguments: no field codes or options after the name.
checkApp com.tolumbra.Sms 'tolumbra-sms' 'Tolumbra Soap SMS'
# The campaign window opens a receivers file handed to it.
case " $programs " in
  *" tolumbra-campaigns "*) checkApp com.tolumbra.Campaigns 'tolumbra-campaigns %f' 'Tolumbra Campaigns' ;;
esac

docs=$prefix/share/doc/tolumbra-sms
[ -s "$docs/copyright" ] || fail "doc/tolumbra-sms/copyright missing"
if [ -f "$docs/changelog.gz" ]; then
  gzip -dc "$docs/changelog.gz" | head -n 1 | grep -q '^tolumbra-sms (' ||
    fail "changelog does not start with a tolumbra-sms entry"
else
  fail "doc/tolumbra-sms/changelog.gz missing"
fi

[ "$failures" -eq 0 ] || { echo "$failures failure(s) in $prefix layout"; exit 1; }
echo "installed layout is complete for: ${programs:-no programs}"
