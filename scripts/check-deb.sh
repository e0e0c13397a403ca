#!/bin/sh
# Checks the Debian package that `make deb` built in BUILD_DIR: lintian finds no error, it holds
# the programs, manual pages and documents, and `tessa --version` runs from its files.
# As root with CI=true it is also installed with dpkg -i, run from /usr/bin and removed again;
# a machine that already has tessaron or a /usr/bin/tessa of its own is left alone.
set -eu
build=${1:-build-deb}
deb=$(ls "$build"/tessaron_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "check-deb: no tessaron_*.deb in $build" >&2; exit 1; }

fail() { echo "check-deb: $*" >&2; exit 1; }

lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors on $deb"

contents=$(dpkg-deb -c "$deb")
for f in ./usr/bin/tessa ./usr/bin/tsextract \
         ./usr/share/man/man1/tessa.1.gz ./usr/share/man/man1/tsextract.1.gz \
         ./usr/share/man/man5/tessa.rc.5.gz ./usr/share/man/man5/tscollection.5.gz \
         ./usr/share/doc/tessaron/copyright ./usr/share/doc/tessaron/changelog.gz \
         ./usr/share/doc/tessaron/README.md; do
  echo "$contents" | grep -q " $f\$" || fail "$deb lacks $f"
done
dpkg-deb -f "$deb" Depends | grep -q libncursesw || fail "Depends lacks the curses library"
dpkg-deb -f "$deb" Recommends | grep -q unzip || fail "Recommends lacks the archivers"

# Runs PROGRAM --version and checks the version text.
check_version() {
  out=$("$1" --version) || fail "$1 --version failed"
  [ "$out" = "Tessaron/Linux 1.2" ] || fail "$1 --version printed '$out'"
}

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
check_version "$unpacked/usr/bin/tessa"

if [ "$(id -u)" -eq 0 ] && [ "${CI:-}" = true ]; then
  if dpkg-query -W -f='${Status}' tessaron 2>/dev/null | grep -q installed \
     || [ -e /usr/bin/tessa ] || [ -e /usr/bin/tsextract ]; then
    echo "check-deb: tessaron or /usr/bin/tessa is already on this machine; not installing"
  else
    # dpkg refuses at once while another apt or dpkg holds its lock; wait for it to finish.
    dpkg_locked() {
      tries=0
      until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt 60 ] || return 1
        sleep 5
      done
    }
    dpkg_locked dpkg -i "$deb" || fail "dpkg -i $deb failed"
    status=0
    check_version /usr/bin/tessa || status=1
    dpkg_locked dpkg --purge tessaron || fail "dpkg --purge tessaron failed"
    [ "$status" -eq 0 ] || exit 1
  fi
fi
echo "check-deb: $deb is fine"
