#!/bin/sh
# Runs a Windows program of the cross build under Wine: the build's emulator for test discovery and
# ctest.
#
# The first program a wine server runs starts Wine's own helper processes (services, device drivers),
# and they inherit its standard error. A caller that reads a program's output to its end, as CTest
# does, would then wait for them as long as the server lives. Starting them here first, with none of
# the caller's files, keeps them off the caller's pipes.
wineboot </dev/null >/dev/null 2>&1
exec wine "$@"
