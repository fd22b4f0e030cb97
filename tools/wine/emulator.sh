#!/usr/bin/env bash
# CTest's cross-compiling emulator: runs one Windows test program under wine64
# inside the session made by tools/wine/session.sh, and exits with its exit
# code, or with a failure when it crashed.
#
# A crash's exit code cannot be trusted under Wine: with the crash dialog off,
# Wine's debugger prints the crash and ends the process, which then often
# reports 0 (it races with the process's own end, which reports the exception
# code). So the program's output is read for Wine's crash reports ("wine:
# Unhandled ..., starting debugger..." on standard error, then the debugger's
# report on standard output, whose thread list marks the crashed process
# "(D)"). A crash of this program fails the run; one of another program, or
# of a child copy of this one (a child the test crashes on purpose), does not.
if [ -z "${VELLOMO_WINE_SESSION:-}" ]; then
  echo "emulator.sh: run the tests through tools/wine/session.sh (or tools/test.sh)" >&2
  exit 2
fi
if [ $# -lt 1 ]; then
  echo "usage: emulator.sh PROGRAM.exe [ARGS...]" >&2
  exit 2
fi
source "$(dirname "${BASH_SOURCE[0]}")/slot.sh"
use_wine_slot || exit 2

output=$(mktemp -d "${TMPDIR:-/tmp}/vellomo-emulator.XXXXXX") || exit 2
program_pid=""
holder=""
followers=""
finish() {
  [ -z "$program_pid" ] || kill -TERM "$program_pid" 2>/dev/null
  [ -z "$holder" ] || { kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; }
  [ -z "$followers" ] || wait $followers 2>/dev/null
  rm -rf "$output"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# crash_reports: "<reports> <finished reports> <reports of this program>".
# A report is finished with its thread list; it is this program's when the
# crashed process, marked in the list, is the only one of this program's name
# there (a child copy that a test crashes on purpose shows beside its
# parent; one already gone is not marked). A report that never finishes
# counts as this program's.
name=$(basename "$1")
crash_reports() {
  awk -v name="$name" '
    function end_list() {
      if (listing) finished++
      if (listing && ours_crashed && same == 1) ours++
      listing = 0
    }
    BEGIN { name = tolower(name); reports = 0; finished = 0; ours = 0; listing = 0 }
    /^wine: Unhandled .*starting debugger/ { reports++ }
    /^Threads:/ { end_list(); listing = 1; same = 0; ours_crashed = 0; next }
    listing && /^[0-9a-f]+ / {
      entry = tolower($0)
      sub(/\r$/, "", entry)
      crashed = entry ~ /^[0-9a-f]+ \(d\) /
      sub(/^[0-9a-f]+ (\(d\) )?/, "", entry)
      n = split(entry, parts, /[\\\/]/)
      if (parts[n] == name) {
        same++
        if (crashed) ours_crashed = 1
      }
      next
    }
    listing && !/^[ \t]/ && !/^process / { end_list() }
    END { end_list(); print reports, finished, ours }
  ' "$output/err" "$output/out"
}

# The program's output goes to files, not pipes that a process it leaves
# behind could hold open, and is passed on as it comes by followers that stop
# (after passing on the rest) once the holder process is gone.
: >"$output/out"
: >"$output/err"
sleep 3600 &
holder=$!
tail -n +1 -s 0.2 --pid="$holder" -f "$output/out" &
followers=$!
tail -n +1 -s 0.2 --pid="$holder" -f "$output/err" >&2 &
followers="$followers $!"
# CTest's own time-out stops the test first; this one is a last resort. The
# program keeps this script's standard input (a background command would get
# /dev/null).
exec 3<&0
timeout -k 10 "${VELLOMO_TEST_TIMEOUT:-900}" "${WINE64:-/usr/lib/wine/wine64}" "$@" >>"$output/out" 2>>"$output/err" <&3 3<&- &
program_pid=$!
exec 3<&-
wait "$program_pid"
rc=$?
program_pid=""

# A child's crash report may still be on its way (the debugger is a process of
# its own): wait for every report to name its process, at most 20 s; one that
# never does counts as this program's.
read -r reports finished ours < <(crash_reports)
for _ in $(seq 1 100); do
  [ "$finished" -lt "$reports" ] || break
  sleep 0.2
  read -r reports finished ours < <(crash_reports)
done
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
holder=""
wait $followers 2>/dev/null
followers=""

if [ "$reports" -gt 0 ] && { [ "$ours" -gt 0 ] || [ "$finished" -lt "$reports" ]; }; then
  echo "emulator.sh: $name crashed (Wine's crash report above); its exit code $rc does not count" >&2
  [ "$rc" -ne 0 ] || rc=1
fi
exit "$rc"
