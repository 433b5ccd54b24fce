#!/usr/bin/env bash
# End to end: the console on the demo machine under Xvfb. It must open its window, take
# every demo terminal into its ledger under a fixed number, and leave a screenshot.
#   tests/e2e/demo_console.sh <report.xml>
# Writes a JUnit report with one test case.
set -uo pipefail
cd "$(dirname "$0")/../.."
top=$PWD
report=$1
shot=$top/build/e2e-screenshot.png
log=$top/build/e2e-demo.log
rm -f "$shot"

failure=""
if ! env -u DISPLAY scripts/run-demo "$shot" >"$log" 2>&1; then
    failure="scripts/run-demo failed: $(tail -n 3 "$log" | tr '\n' ' ')"
elif [ ! -s "$shot" ]; then
    failure="no screenshot was saved"
else
    app="$top/build/demo-machine/c/KorvelMT5多开管理器"
    rows=$(grep -c '"term_index"' "$app/config.json" 2>/dev/null || true)
    numbered=$(grep -c '^[^#].* = [0-9][0-9]*' "$app/terminals.ini" 2>/dev/null || true)
    # The demo machine has the installed main terminal and six portable ones.
    if [ "${rows:-0}" -ne 7 ] || [ "${numbered:-0}" -ne 7 ]; then
        failure="expected 7 ledger rows and 7 numbers, found $rows and $numbered"
    fi
fi

{
    echo '<?xml version="1.0" encoding="UTF-8"?>'
    echo '<testsuite name="e2e" tests="1">'
    if [ -z "$failure" ]; then
        echo '  <testcase name="ConsoleOpensOnTheDemoMachine" classname="e2e"/>'
    else
        echo '  <testcase name="ConsoleOpensOnTheDemoMachine" classname="e2e">'
        echo "    <failure message=\"$(printf '%s' "$failure" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/"/\&quot;/g')\"/>"
        echo '  </testcase>'
    fi
    echo '</testsuite>'
} >"$report"

if [ -n "$failure" ]; then
    echo "e2e: FAILED: $failure"
    exit 1
fi
echo "e2e: passed (screenshot: ${shot#"$top"/})"
