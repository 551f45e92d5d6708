#!/bin/sh
# Fails when a Windows binary imports a DLL other than the system's own: the
# runtimes are linked in, so nothing needs to be shipped beside the module.
#   check_imports.sh OBJDUMP BINARY...
objdump=$1; shift
status=0
for binary in "$@"; do
  others=$("$objdump" -p "$binary" | sed -n 's/^\s*DLL Name: //p' |
           grep -viE '^(kernel32|advapi32|ole32|oleaut32|msvcrt|user32|version)\.dll$')
  if [ -n "$others" ]; then
    echo "$binary imports $others"
    status=1
  fi
done
exit $status
