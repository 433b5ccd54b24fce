#!/usr/bin/env bash
# End to end under Wine: the packaged console unzipped onto a Wine drive, started from
# there over a machine of stand-in terminals, and driven through its real widgets with
# real X input (tests/e2e/windows_walk.py says how). Screenshots of every step go to
# build/e2e-windows/<step>.png.
#   tests/e2e/windows_walk.sh <package.zip> <windows build folder> <report.xml>
# Runs inside the Windows leg (scripts/test-windows), which has exported the Wine
# environment (WINEPREFIX, HOME, XDG_DATA_HOME, ...), started the prefix's server, mapped
# D: to G: to folders of the sandbox KRV_WALK_SANDBOX names and set DISPLAY. This script
# brings its own window manager and ends what it started, also when the driver hangs.
set -uo pipefail

if [ $# -ne 3 ]; then
    echo "usage: tests/e2e/windows_walk.sh <package.zip> <windows build folder> <report.xml>" >&2
    exit 2
fi
cd "$(dirname "$0")/../.."
top=$PWD
package=$(realpath -m "$1")
build=$(realpath -m "$2")
report=$(realpath -m "$3")
shots=$top/build/e2e-windows
# The walk takes about a minute; a driver that hangs is ended at this.
limit=240

mkdir -p "$(dirname "$report")"
rm -f "$report"
rm -rf "$shots"
mkdir -p "$shots"

# A report of one failed case, for a walk that never got to write its own.
report_failure() {
    local message
    message=$(printf '%s' "$1" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/"/\&quot;/g')
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<testsuite name="e2e-windows" tests="1" failures="1">'
        echo '  <testcase name="WindowsWalk" classname="e2e-windows">'
        echo "    <failure message=\"$message\"/>"
        echo '  </testcase>'
        echo '</testsuite>'
    } >"$report"
}

finish() {
    if [ -n "$1" ]; then
        [ -s "$report" ] && grep -q '<failure' "$report" || report_failure "$1"
        echo "windows-walk: FAILED: $1"
        exit 1
    fi
    echo "windows-walk: passed (screenshots: ${shots#"$top"/})"
    exit 0
}

sandbox=${KRV_WALK_SANDBOX:-}
[ -n "$sandbox" ] && [ -d "$sandbox/drives" ] || finish "KRV_WALK_SANDBOX names no sandbox with drives"
[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || finish "no Wine prefix (WINEPREFIX)"
[ -n "${DISPLAY:-}" ] || finish "no display (DISPLAY)"
[ -f "$package" ] || finish "no package $package"
for tool in xdotool xwininfo import lnkinfo openbox; do
    command -v "$tool" >/dev/null 2>&1 || finish "$tool is not installed (scripts/setup installs it)"
done
# Debian's own Python with its standard library, whatever another one on PATH lacks.
python=/usr/bin/python3
[ -x "$python" ] || python=$(command -v python3) || finish "no python3"

work=$sandbox/walk
rm -rf "$work"
mkdir -p "$work"
log=$top/build/e2e-windows.log
: >"$log"

wm_pid=""
driver_pid=""
cleanup() {
    if [ -n "$driver_pid" ]; then
        kill -- -"$driver_pid" 2>/dev/null || true
        wait "$driver_pid" 2>/dev/null || true
    fi
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# Openbox as the leg runs it: windows minimise and restore at once, since Wine takes the
# places an animation passes through for the window's own.
config=()
if [ -f /etc/xdg/openbox/rc.xml ]; then
    sed 's|<animateIconify>yes</animateIconify>|<animateIconify>no</animateIconify>|' \
        /etc/xdg/openbox/rc.xml >"$work/openbox-rc.xml"
    config=(--config-file "$work/openbox-rc.xml")
fi
openbox --sm-disable "${config[@]}" >>"$log" 2>&1 </dev/null &
wm_pid=$!
scripts/wait-for-wm "$wm_pid" >>"$log" 2>&1 || finish "openbox did not take over the display $DISPLAY"

echo "windows-walk: driving the package $(basename "$package") (log: ${log#"$top"/})"
# In a session of its own, so that the driver and whatever it started go together.
setsid timeout -k 30 "$limit" "$python" tests/e2e/windows_walk.py --package "$package" --build "$build" \
    --report "$report" --shots "$shots" --work "$work" --sandbox "$sandbox" >>"$log" 2>&1 </dev/null &
driver_pid=$!
rc=0
wait "$driver_pid" || rc=$?
driver_pid=""
grep '^windows-walk: ' "$log" || true

if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    finish "the walk did not finish within $limit s (log: ${log#"$top"/})"
elif [ ! -s "$report" ]; then
    finish "the walk wrote no report (status $rc, log: ${log#"$top"/}): $(tail -n 3 "$log" | tr '\n' ' ')"
elif [ "$rc" -ne 0 ]; then
    finish "steps failed (log: ${log#"$top"/})"
fi
finish ""
