#!/usr/bin/env bash
# End to end: the console driven through its own buttons, menus and boxes on a display
# of its own (Xvfb with openbox), over stand-in terminals that it creates, starts,
# arranges, pauses, sends parameters to, deletes, hangs and whose experts it stops, with
# the alerts going to a web hook on 127.0.0.1 that the driver serves. The driver
# (tests/e2e/console_drive.cpp) lays out its own machine and writes one test case per
# step; screenshots of the whole screen go to build/e2e/<step>.png.
#   tests/e2e/console_commands.sh <report.xml>
# Builds the driver in build/native (or KRV_E2E_BUILD) when needed. Whatever it started
# is ended on the way out, also when the driver crashes or hangs.
set -uo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
report=$1
build=${KRV_E2E_BUILD:-$top/build/native}
shots=$top/build/e2e
log=$top/build/e2e-commands.log
# The whole run takes about a minute (a frozen window and a stopped expert are seen only
# after their set time); a driver that hangs is ended at this.
limit=150

# The test command has set up the machine already.
[ -n "${KRV_SETUP_DONE:-}" ] || scripts/setup

mkdir -p "$(dirname "$report")" "$top/build"
rm -rf "$shots"
mkdir -p "$shots"
: >"$log"

# A report of one failed case, for a run that never got to write its own.
report_failure() {
    local message
    message=$(printf '%s' "$1" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/"/\&quot;/g')
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<testsuites tests="1" failures="1">'
        echo '  <testsuite name="e2e-commands" tests="1" failures="1">'
        echo '    <testcase name="ConsoleCommands" classname="e2e">'
        echo "      <failure message=\"$message\"/>"
        echo '    </testcase>'
        echo '  </testsuite>'
        echo '</testsuites>'
    } >"$report"
}

pids=()
driver_pid=""
work=""
# The driver's machine lies in its own temporary folder; terminals it started have
# their own process groups and outlive it when it is killed. They are found by their
# program inside that folder.
end_leftover_terminals() {
    local exe pid
    [ -n "$work" ] || return 0
    for exe in /proc/[0-9]*/exe; do
        pid=${exe#/proc/}
        pid=${pid%/exe}
        case "$(readlink "$exe" 2>/dev/null)" in
            "$work"/*) kill -9 "$pid" 2>/dev/null || true ;;
        esac
    done
}
# Ends what this script started: the driver and its terminals first, then the window
# manager and the X server they talk to.
cleanup() {
    local i
    if [ -n "$driver_pid" ]; then
        kill "$driver_pid" 2>/dev/null || true
        wait "$driver_pid" 2>/dev/null || true
    fi
    end_leftover_terminals
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    [ -z "$work" ] || rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

finish() {
    local failure=$1
    if [ -n "$failure" ]; then
        [ -s "$report" ] && grep -q '<failure' "$report" || report_failure "$failure"
        echo "e2e-commands: FAILED: $failure"
        exit 1
    fi
    echo "e2e-commands: passed (screenshots: ${shots#"$top"/})"
    exit 0
}

rm -f "$report"
if [ ! -f "$build/build.ninja" ]; then
    cmake -C scripts/test-build.cmake -S . -B "$build" -G Ninja >>"$log" 2>&1
fi
if ! cmake --build "$build" -j "$(nproc)" --target krv_console_drive >>"$log" 2>&1; then
    finish "the driver did not build: $(tail -n 3 "$log" | tr '\n' ' ')"
fi
driver=$build/tests/e2e/krv_console_drive

work=$(mktemp -d "${TMPDIR:-/tmp}/krv-e2e-XXXXXX")
# Xvfb picks a free display itself and writes its number once it takes connections:
# scripts that start displays side by side never meet on one.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" >>"$log" 2>&1 &
pids+=($!)
display=""
for _ in $(seq 100); do
    display=$(head -n 1 "$work/display" 2>/dev/null)
    [ -n "$display" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
done
[ -n "$display" ] || finish "Xvfb did not start a display"
export DISPLAY=":$display"
openbox --sm-disable >>"$log" 2>&1 </dev/null &
pids+=($!)
# Openbox drops the windows mapped while it starts: the console comes once it manages
# new ones.
if ! scripts/wait-for-wm "$!" >>"$log" 2>&1; then
    finish "openbox did not take over the display $DISPLAY"
fi

# The machine goes under the private folder (the driver's machine follows TMPDIR); the
# user's own folders and a platform chosen elsewhere stay out.
env -u APPDATA -u USERPROFILE -u PROGRAMFILES -u 'PROGRAMFILES(X86)' -u TEMP -u TMP \
    -u QT_QPA_PLATFORM -u KRV_MACHINE_ROOT TMPDIR="$work" \
    timeout -k 5 "$limit" "$driver" --shots="$shots" --junit="$report" >>"$log" 2>&1 &
driver_pid=$!
rc=0
wait "$driver_pid" || rc=$?
driver_pid=""

if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    finish "the driver did not finish within $limit s (log: ${log#"$top"/})"
elif [ "$rc" -ne 0 ]; then
    finish "the driver failed with status $rc: $(grep -m 3 -e 'Failure' -e 'error' "$log" | tr '\n' ' ')"
elif [ ! -s "$report" ]; then
    finish "the driver wrote no report"
fi
finish ""
