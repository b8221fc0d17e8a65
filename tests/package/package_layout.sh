#!/usr/bin/env bash
# Builds the package from a build tree, unpacks it into a temporary root (dpkg-deb -x) and checks it:
# exactly the expected files, the launcher entry and the metainfo accepted by their validators, the
# icon the app shows, units that start the installed program on the app's address, the command-line
# checker's manual page (it renders, and names every option of the program's --help), and the control
# data (dependencies, the script that enables the socket).
#   package_layout.sh BUILD_DIR SOURCE_DIR SERVICE_HOST
set -euo pipefail
build=$1 source=$2 host=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Uncompressed: the test build's programs are large, and compressing them would only cost time.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" -D CPACK_DEBIAN_COMPRESSION_TYPE=none >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail cpack; }
debs=("$work"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb, got ${debs[*]}"
deb=${debs[0]}
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -e "$deb" "$work/control"
root=$work/root
id=example.kalvora.Kalvora

expected="./usr/bin/kalvora
./usr/bin/kalvora-check
./usr/bin/kalvora-service
./usr/lib/systemd/system/kalvora-service@.service
./usr/lib/systemd/user/kalvora-service.service
./usr/lib/systemd/user/kalvora-service.socket
./usr/share/applications/$id.desktop
./usr/share/doc/kalvora/examples/nginx-kalvora-site.conf
./usr/share/icons/hicolor/scalable/apps/$id.svg
./usr/share/man/man1/kalvora-check.1.gz
./usr/share/metainfo/$id.metainfo.xml"
actual=$(cd "$root" && find . -type f | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "files in the package:"$'\n'"$actual"$'\n'"expected:"$'\n'"$expected"
for program in kalvora kalvora-service kalvora-check; do
  [ -x "$root/usr/bin/$program" ] || fail "$program not executable"
done

man=$root/usr/share/man/man1/kalvora-check.1.gz
gzip -t "$man" || fail "manual page is not gzip"
# -ww: every warning of groff's man macros; a page that draws with warnings is a broken page.
page=$(gzip -dc "$man" | groff -man -Tascii -ww 2>"$work/groff.log") || fail "groff"
[ ! -s "$work/groff.log" ] || fail "groff warns: $(cat "$work/groff.log")"
grep -q "kalvora-check - tell whether domain names are free" <<<"$(lexgrog "$man")" || fail "manual page has no NAME line"
help=$("$root/usr/bin/kalvora-check" --help) || fail "kalvora-check --help"
for option in $(grep -oE -- '--[a-z][a-z-]+' <<<"$help" | sort -u); do
  # -Tascii draws bold as character, backspace, character: read without the overstrikes.
  grep -qF -- "$option" <<<"$(sed 's/.\x08//g' <<<"$page")" || fail "manual page lacks $option"
done

desktop-file-validate "$root/usr/share/applications/$id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" || fail "appstreamcli validate"
grep -qx "Exec=kalvora" "$root/usr/share/applications/$id.desktop" || fail "Exec is not the installed app"
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" || fail "Icon is not the installed icon"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$root/usr/share/metainfo/$id.metainfo.xml" ||
  fail "metainfo does not name the launcher entry"
cmp -s "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" "$source/resources/icons/app-globe.svg" ||
  fail "icon is not the app's globe"

units=$root/usr/lib/systemd/user
grep -qx "ListenStream=$host" "$units/kalvora-service.socket" || fail "socket does not listen on $host"
grep -qx "ExecStart=/usr/bin/kalvora-service" "$units/kalvora-service.service" || fail "ExecStart"
grep -qx "WantedBy=sockets.target" "$units/kalvora-service.socket" || fail "socket not wanted by sockets.target"
instance=$root/usr/lib/systemd/system/kalvora-service@.service
grep -q "^ExecStart=/usr/bin/kalvora-service --listen 127.0.0.1:%i " "$instance" || fail "instance unit ExecStart"
for setting in DynamicUser=yes ProtectSystem=strict NoNewPrivileges=yes CacheDirectory=kalvora/%i; do
  grep -qx "$setting" "$instance" || fail "instance unit lacks $setting"
done

[ "$(dpkg-deb -f "$deb" Package)" = kalvora ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6svg6 libcurl4 libsqlite3-0 libsystemd0; do
  grep -q "$library" <<<"$depends" || fail "Depends lacks $library: $depends"
done
# hiredis is loaded only with --redis, and GET /metrics is written by the service itself: a desktop
# install needs neither library.
for library in hiredis prometheus; do
  ! grep -q "$library" <<<"$depends" || fail "Depends names $library: $depends"
done
grep -q "systemctl --global enable kalvora-service.socket" "$work/control/postinst" || fail "postinst"
[ -x "$work/control/postinst" ] && [ -x "$work/control/prerm" ] || fail "maintainer scripts not executable"
echo "package layout ok: $(basename "$deb")"
