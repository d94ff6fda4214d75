#!/bin/sh
# Starts the demo on a virtual X screen and checks that it is still running after a while.
set -u
exec xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    "$0" &
    pid=$!
    sleep 3
    if ! kill -0 "$pid" 2>/dev/null; then
        wait "$pid"
        echo "the demo ended at start (exit code $?)" >&2
        exit 1
    fi
    kill -TERM "$pid"
    wait "$pid" 2>/dev/null
    exit 0' "$1"
