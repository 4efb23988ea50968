#!/usr/bin/env bash
# Start-up cost: `printf 'version\n' | ondrix` against `printf 'echo x\n' | dash`.
# Usage: bench/startup.sh [runs]
source "$(dirname "$0")/lib.sh"
RUNS=${1:-200}

printf 'version\n' >"$WORK/ondrix.in"
printf 'echo x\n' >"$WORK/dash.in"
compare "start-up, one command" "$RUNS" \
    '$TIMER "$ONDRIX" <"$WORK/ondrix.in" >/dev/null' \
    '$TIMER dash <"$WORK/dash.in" >/dev/null'
