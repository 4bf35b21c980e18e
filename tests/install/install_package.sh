# The Debian package installed on a fresh Debian 12 and played there as a player plays
# it: the package built twice, in two folders, to the same bytes, and checked by lintian
# and the validators of its menu and software-centre entries; a minimal Debian 12 root
# made with debootstrap (kept between runs in the build folder), an earlier version
# installed into it with apt and the package installed over it; `zirvanel` started
# in a window from a folder without a template, a new game saved in the player's own
# folder, the game started again from another folder and the save loaded; another user
# and an unusable data folder; the online server's --help, and the server started there on
# a free port answering HTTP, its systemd unit checked by systemd-analyze; then `apt-get
# remove`, after which only the saves remain.
#   bash tests/install/install_package.sh [build-folder]    (default build-install/; as root,
#                                                            or through sudo)
# Where the root cannot be made the test says why and fails.
Here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
Tree=$(cd "$Here/../.." && pwd)
source "$Tree/tests/window/lib/window.bash"
set +e

Build=${1:-$Tree/build-install}
mkdir -p "$Build" || { echo "FAIL: cannot make $Build" >&2; exit 1; }
Build=$(cd "$Build" && pwd)
Mirror=${ZIRVANEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
Cache=$Build/cache               # the pristine root and the packages apt fetched for it
Pristine=$Cache/bookworm
Root=$Build/root                 # this run's copy of the pristine root
CacheDays=7                      # the mirror drops superseded versions; older roots are made again
Player=/home/player
PlayerFolder=$Player/.local/share/zirvanel
UserPath=/usr/local/bin:/usr/bin:/bin:/usr/local/games:/usr/games
Started=$SECONDS

phase() { echo "---- $* ($((SECONDS - Started)) s)"; }
# Ends the test before any window is opened.
die() {
    echo "FAIL: $*" >&2
    exit 1
}

if ((EUID != 0)) && command -v sudo >/dev/null; then exec sudo -- bash "$0" "$Build"; fi
((EUID == 0)) || { echo "FAIL: the test needs root (or sudo), for debootstrap and chroot" >&2; exit 1; }
for tool in debootstrap chroot lintian desktop-file-validate appstreamcli dpkg-shlibdeps cpack xprop systemd-analyze; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

# Nothing may stay mounted in the root, whatever way the test ends; a root that has
# anything mounted is never removed.
mounted_in_root() { [[ -d "$Root" ]] && findmnt -rn -o TARGET | grep -q "^$Root/"; }
release_root() {
    local target
    for target in $(findmnt -rn -o TARGET | grep "^$Root/" | sort -r); do
        umount "$target" 2>/dev/null || umount -l "$target"
    done
}
remove_root() {
    release_root
    if mounted_in_root; then die "something is still mounted under $Root"; fi
    rm -rf --one-file-system "$Root"
}

# Runs a command in the root as root.
in_root() { chroot "$Root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    LANG=C.UTF-8 "$@" </dev/null; }
# Runs a command line in the root as a user, in a folder, with a login's environment
# and this test's display. With "exec" first, the chroot takes the place of the shell.
as_user() {
    local run=()
    if [[ "$1" == exec ]]; then run=(exec); shift; fi
    local user=$1 folder=$2 line=$3 ids
    ids=$(chroot "$Root" id -u "$user"):$(chroot "$Root" id -g "$user") || return 1
    "${run[@]}" chroot --userspec="$ids" --groups="${ids#*:}" "$Root" /usr/bin/env -i HOME="/home/$user" \
        PATH="$UserPath" LANG=C.UTF-8 ${DISPLAY:+DISPLAY="$DISPLAY"} /bin/sh -c "cd \"\$1\" && $line" sh "$folder"
}

phase "building the package"
rm -rf "$Build/package" "$Build/package-again" "$Build/package-earlier"
Package=$(bash "$Tree/packaging/build_package.sh" "$Build/package") || { echo "FAIL: the package did not build" >&2; exit 1; }
echo "$Package: $(stat -c %s "$Package") bytes"
dpkg-deb -f "$Package" Package Version Architecture Section Depends
Version=$(dpkg-deb -f "$Package" Version)

phase "building it again in another folder"
Again=$(bash "$Tree/packaging/build_package.sh" "$Build/package-again") ||
    { echo "FAIL: the package did not build a second time" >&2; exit 1; }
sha256sum "$Package" "$Again" | sed "s|$Build/||"
[[ "$(sha256sum <"$Package")" == "$(sha256sum <"$Again")" ]] ||
    { echo "FAIL: two builds of the same sources gave different packages (diffoscope tells how)" >&2; exit 1; }
# A build of an earlier version, for installing this one over it.
Earlier=$(ZIRVANEL_VERSION=0.1 bash "$Tree/packaging/build_package.sh" "$Build/package-earlier") ||
    { echo "FAIL: the earlier version did not build" >&2; exit 1; }

phase "lintian"
# Every finding down to the pedantic ones is shown; only errors fail. Lintian's own
# note that it runs as root is no finding.
lintian --display-info --pedantic --fail-on error "$Package" >"$Build/lintian.log" 2>&1
code=$?
grep -v 'running with root privileges' "$Build/lintian.log"
echo "lintian: $(grep -c '^E:' "$Build/lintian.log") errors, $(grep -c '^W:' "$Build/lintian.log") warnings," \
    "$(grep -c '^I:' "$Build/lintian.log") informational, $(grep -c '^P:' "$Build/lintian.log") pedantic"
((code == 0)) || { echo "FAIL: lintian found errors (code $code)" >&2; exit 1; }

phase "validating the menu entry and the software-centre entry"
Contents=$Build/contents
rm -rf "$Contents"
dpkg-deb -x "$Package" "$Contents" || { echo "FAIL: cannot unpack $Package" >&2; exit 1; }
Desktop=("$Contents"/usr/share/applications/*.desktop)
Metainfo=("$Contents"/usr/share/metainfo/*.metainfo.xml)
desktop-file-validate "${Desktop[@]}" || { echo "FAIL: desktop-file-validate refused ${Desktop[*]##*/}" >&2; exit 1; }
echo "desktop-file-validate ${Desktop[*]##*/}: no finding"
# Without the network: the home page and screenshot addresses are not looked up.
appstreamcli validate --no-net --pedantic "${Metainfo[@]}" ||
    { echo "FAIL: appstreamcli refused ${Metainfo[*]##*/}" >&2; exit 1; }

phase "the Debian 12 root"
if [[ -d "$Pristine" && -n "$(find "$Cache/bookworm.made" -mtime -"$CacheDays" 2>/dev/null)" ]]; then
    echo "using the root made $(date -r "$Cache/bookworm.made" '+%F %T') in ${Cache#"$Tree"/}"
else
    rm -rf --one-file-system "$Pristine" "$Pristine.new" "$Cache/archives" "$Cache/bookworm.made"
    mkdir -p "$Cache"
    echo "debootstrap --variant=minbase bookworm from $Mirror"
    if ! debootstrap --variant=minbase bookworm "$Pristine.new" "$Mirror" >"$Cache/debootstrap.log" 2>&1; then
        tail -n 5 "$Cache/debootstrap.log" >&2
        rm -rf --one-file-system "$Pristine.new"
        echo "FAIL: cannot make the Debian 12 root with debootstrap from $Mirror (is the archive reachable?);" \
            "its log is ${Cache#"$Tree"/}/debootstrap.log" >&2
        exit 1
    fi
    # The packages debootstrap fetched are no part of a fresh system's files.
    rm -f "$Pristine.new"/var/cache/apt/archives/*.deb
    mv "$Pristine.new" "$Pristine" && touch "$Cache/bookworm.made"
fi
trap 'cleanup; release_root' EXIT
trap 'exit 130' INT TERM HUP
remove_root
cp -a "$Pristine" "$Root" || die "cannot copy the pristine root"
mount -t proc proc "$Root/proc" || die "cannot mount /proc in the root"

phase "apt-get install ./$(basename "$Earlier"), then ./$(basename "$Package") over it"
mkdir -p "$Cache/archives"
cp "$Cache/archives/"*.deb "$Root/var/cache/apt/archives/" 2>/dev/null
# Installs a package file with apt, logging to the file named.
install_deb() {
    local package=$1 log=$2 deb=/tmp/${1##*/}
    cp "$package" "$Root/tmp/"
    if ! in_root apt-get install -y "$deb" >"$log" 2>&1; then
        # The root's package lists may be older than the mirror: once more with new ones.
        in_root apt-get update >>"$log" 2>&1
        in_root apt-get install -y "$deb" >>"$log" 2>&1 ||
            { tail -n 20 "$log" >&2; die "apt-get cannot install ${package##*/} (log in ${log#"$Tree"/})"; }
    fi
    rm -f "$Root$deb"
    grep -E '^[0-9]+ upgraded' "$log"
}
install_deb "$Earlier" "$Build/apt-install-earlier.log"
install_deb "$Package" "$Build/apt-install.log"
cp -n "$Root/var/cache/apt/archives/"*.deb "$Cache/archives/" 2>/dev/null
grep -q "^Unpacking zirvanel ($Version) over (0.1)" "$Build/apt-install.log" ||
    die "apt did not put version $Version in the place of 0.1 (log in ${Build#"$Tree"/}/apt-install.log)"
in_root dpkg-query -L zirvanel >"$Build/installed.list" || die "dpkg knows no zirvanel after the install"
[[ "$(in_root dpkg-query -W -f='${Version}' zirvanel)" == "$Version" ]] ||
    die "the installed version is not the package's"
# Where a Debian user and the desktop look for each part.
for path in /usr/games/zirvanel /usr/lib/games/zirvanel/zirvanel /usr/share/games/zirvanel/ZIRVAN2.IND \
    /usr/share/applications/org.zirvanel.zirvanel.desktop /usr/share/metainfo/org.zirvanel.zirvanel.metainfo.xml \
    /usr/share/man/man6/zirvanel.6.gz /usr/share/doc/zirvanel/copyright /usr/share/doc/zirvanel/changelog.gz \
    /usr/games/zirvanel-server /usr/share/man/man6/zirvanel-server.6.gz /usr/lib/systemd/system/zirvanel-server.service \
    /usr/lib/systemd/system/zirvanel-server@.service /usr/share/doc/zirvanel/examples/nginx/zirvanel.conf \
    /usr/share/doc/zirvanel/examples/nginx/zirvanel-nodes.conf; do
    [[ -f "$Root$path" ]] || die "the package installed no $path"
done
for size in 16 32 48 64 128 256; do
    icon=/usr/share/icons/hicolor/${size}x$size/apps/zirvanel.png
    [[ "$(identify -format %wx%h "$Root$icon" 2>/dev/null)" == "${size}x$size" ]] ||
        die "$icon is not a ${size}x$size picture"
done
in_root useradd -m -s /bin/sh player || die "cannot add the player's account"
in_root useradd -m -s /bin/sh second || die "cannot add a second account"
# The player asks for the version: the one installed, and no folder made for it.
said=$(as_user player / "zirvanel --version" 2>&1) && [[ "$said" == "zirvanel $Version" ]] ||
    die "zirvanel --version said: $said"
[[ ! -e "$Root$PlayerFolder" ]] || die "zirvanel --version made the player's folder"

phase "playing in the root"
# The window tests' routines start "the game" through this script: zirvanel started by
# the player in the root, from the folder $StartFolder, on this test's display. It lives
# beside the package build's generated font, which the text checks read.
Runner=$Build/package/zirvanel-in-root
{
    echo '#!/usr/bin/env bash'
    declare -p Root UserPath
    declare -f as_user
    echo 'as_user exec player "$StartFolder" "exec zirvanel"'
} >"$Runner"
chmod +x "$Runner"
window_setup "$Runner" "$Build"
trap 'cleanup; release_root' EXIT
PlayerId=$(chroot "$Root" id -u player)
as_user player / "mkdir $Player/elsewhere" || fail "cannot make a folder for the player"
[[ ! -e "$Root$PlayerFolder" ]] || fail "the player has a folder for the game before its first start"

start_display 1280x1024
export StartFolder=$Player/elsewhere
start_game
wait_for_pixel start 100 50 7
check_start_screen
# The dock puts the window with its menu entry when its class is the entry's.
wmClass=$(xprop -id "$Window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p')
entryClass=$(sed -n 's/^StartupWMClass=//p' "${Desktop[@]}")
[[ -n "$entryClass" && "$wmClass" == "$entryClass" ]] ||
    check_failed "the window's class is \"$wmClass\", the menu entry's StartupWMClass \"$entryClass\""
cmp -s "$Root$PlayerFolder/ZIRVAN2.IND" "$Tree/data/ZIRVAN2.IND" ||
    check_failed "the first start did not put a copy of the template in the player's folder"
[[ "$(stat -c %u "$Root$PlayerFolder" "$Root$PlayerFolder/ZIRVAN2.IND" | sort -u)" == "$PlayerId" ]] ||
    check_failed "the player's folder or its template is not the player's own"

start_two_player_game Ann Bob
# Ann steps from hole 7, the left end of the top point's lowest row, down to the left.
type_text "1115"
type_text "15"
wait_for_pixel moved 220 127 1
type_text "s"
wait_for_pixel dialog 300 358 3
type_text "partie1.ind"; press Return
wait_for_picture saved moved "the board after saving"
press q
expect_exit 1
[[ -f "$Root$PlayerFolder/PARTIE1.IND" ]] || check_failed "no PARTIE1.IND in the player's folder"
[[ -z "$(ls -A "$Root$Player/elsewhere")" ]] || check_failed "the game wrote into the folder it was started from"

# Started again from elsewhere, the game finds the save; the template it has is kept.
touch -d '2001-01-01 00:00' "$Root$PlayerFolder/ZIRVAN2.IND"
export StartFolder=/tmp
start_game
wait_for_pixel start 100 50 7
type_text "c"
wait_for_pixel dialog 300 358 3
type_text "partie1.ind"; press Return
occupants=$(awk 'NR > 8 { sub(/\r$/, ""); printf "%s ", $9 }' "$Root$PlayerFolder/PARTIE1.IND")
{
    awk -v cursor=1 -v occupants="$occupants" -f "$Tree/tests/window/lib/board_rules.awk" "$Tree/data/ZIRVAN2.IND"
    text_rules 400 25 f "Bob"
} >"$Work/loaded.want"
wait_for_rules loaded "the game loaded after a start from another folder" <"$Work/loaded.want"
[[ "$(pixel loaded 220 127)" == 1 ]] || check_failed "Ann's piece is not where she moved it"
press q
expect_exit 1
[[ "$(stat -c %Y "$Root$PlayerFolder/ZIRVAN2.IND")" == "$(date -d '2001-01-01 00:00' +%s)" ]] ||
    check_failed "the launcher wrote over the template in the player's folder"

phase "another user, no display, unusable data folders"
(
    unset DISPLAY
    as_user second / "exec zirvanel" >"$Work/second.out" 2>&1
    echo "$?" >"$Work/second.code"
)
# No display: code 1 and one line that says so.
[[ "$(cat "$Work/second.code")" == 1 && "$(wc -l <"$Work/second.out")" == 1 ]] &&
    grep -q '^zirvanel: .*display' "$Work/second.out" ||
    check_failed "with no display the launcher ended with $(cat "$Work/second.code"), not 1 with one line, and wrote: $(cat "$Work/second.out")"
cmp -s "$Root/home/second/.local/share/zirvanel/ZIRVAN2.IND" "$Tree/data/ZIRVAN2.IND" ||
    check_failed "the second user's folder has no copy of the template"
# /usr/lib: the folder cannot be made; /usr/share/games: the package's own folder is there
# but not the player's to write in.
for data in /usr/lib /usr/share/games; do
    (
        unset DISPLAY
        as_user player / "XDG_DATA_HOME=$data exec zirvanel" >"$Work/refused.out" 2>&1
        echo "$?" >"$Work/refused.code"
    )
    [[ "$(cat "$Work/refused.code")" != 0 ]] && grep -q "^zirvanel: .*$data/zirvanel" "$Work/refused.out" ||
        check_failed "XDG_DATA_HOME=$data: the launcher ended with $(cat "$Work/refused.code") and wrote: $(cat "$Work/refused.out")"
    echo "XDG_DATA_HOME=$data: $(tail -n 1 "$Work/refused.out")"
done

phase "the online server"
said=$(as_user player / "zirvanel-server --help" 2>&1) && [[ "$said" == "Usage: zirvanel-server "* ]] ||
    check_failed "zirvanel-server --help said: $said"
# Started by the player on any free port, with a database of its own: its first line
# tells the port, and it answers HTTP there (no page is installed: 404).
ServerOut=$Work/server.out
(as_user exec player /tmp "exec zirvanel-server --port 0 --db /tmp/games.db" >"$ServerOut" 2>&1) &
ServerPid=$!
port=
tries=0
while [[ -z "$port" ]] && ((tries++ < 600)); do
    port=$(sed -n 's|^zirvanel-server: 0 games, open http://127\.0\.0\.1:\([0-9]*\)/ .*|\1|p' "$ServerOut")
    [[ -n "$port" ]] || { kill -0 "$ServerPid" 2>/dev/null || break; sleep 0.1; }
done
if [[ -z "$port" ]]; then
    check_failed "zirvanel-server told no port; it wrote: $(cat "$ServerOut")"
else
    answer=$(exec 3<>"/dev/tcp/127.0.0.1/$port" &&
        printf 'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n' >&3 && head -n 1 <&3)
    [[ "$answer" == "HTTP/1.1 404 Not Found"* ]] || check_failed "zirvanel-server answered: $answer"
    echo "zirvanel-server on port $port answered: ${answer%$'\r'}"
fi
kill -TERM "$ServerPid" 2>/dev/null
wait "$ServerPid"
code=$?
((code == 0)) || check_failed "zirvanel-server ended with $code on SIGTERM"
rm -f "$Root"/tmp/games.db*
# The units as systemd reads them, their program at its place in the root: the one
# node's, and the nodes' template as an instance of it.
for unit in zirvanel-server.service zirvanel-server@.service; do
    copy=$Work/${unit/@/@8081}
    sed "s|/usr/games/zirvanel-server|$Root/usr/games/zirvanel-server|" "$Root/usr/lib/systemd/system/$unit" >"$copy"
    MANPATH=$Root/usr/share/man systemd-analyze verify "$copy" || check_failed "systemd-analyze verify found faults in $unit"
    echo "systemd-analyze verify ${copy##*/}: no finding"
done

phase "apt-get remove zirvanel"
saves_before=$(cd "$Root$PlayerFolder" && sha256sum -- *)
in_root apt-get remove -y zirvanel >"$Build/apt-remove.log" 2>&1 || fail "apt-get remove failed (log in ${Build#"$Tree"/}/apt-remove.log)"
status=$(in_root dpkg-query -W -f='${db:Status-Status}' zirvanel 2>/dev/null)
[[ -z "$status" || "$status" == not-installed ]] || check_failed "after the removal dpkg has zirvanel as $status"
while read -r path; do
    [[ -e "$Root$path" || -L "$Root$path" ]] || continue
    if [[ -d "$Root$path" && ! -L "$Root$path" ]]; then
        in_root dpkg-query -S "$path" >/dev/null 2>&1 || check_failed "the folder $path is left, and no package has it"
    else
        check_failed "$path is left after the removal"
    fi
done <"$Build/installed.list"
left=$(cd "$Root" && find . -xdev -iname '*zirvanel*' | sort | tr '\n' ' ')
[[ "$left" == "./home/player/.local/share/zirvanel ./home/second/.local/share/zirvanel " ]] ||
    check_failed "after the removal these are left of the game: $left"
[[ "$(cd "$Root$PlayerFolder" && sha256sum -- *)" == "$saves_before" ]] ||
    check_failed "the player's folder changed in the removal"
echo "left in the player's folder: $(ls "$Root$PlayerFolder" | tr '\n' ' ')"

phase "done"
((Failures > 0)) || remove_root
finish
