#!/usr/bin/env bash
# Checks that a DLL exports exactly the names of its .def file, undecorated (no _name@n).
# usage: tools/check-exports.sh DLL DEF
set -eu
dll=${1:?usage: check-exports.sh DLL DEF}
def=${2:?usage: check-exports.sh DLL DEF}
objdump=
for tool in x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump objdump; do
  if command -v "$tool" >/dev/null 2>&1 && "$tool" -p "$dll" >/dev/null 2>&1; then
    objdump=$tool
    break
  fi
done
if [ -z "$objdump" ]; then
  echo "no objdump reads $dll" >&2
  exit 2
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$objdump" -p "$dll" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' |
  sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort >"$tmp/dll"
# The names after EXPORTS, without ordinals, options or comments.
sed -n '/^[[:space:]]*EXPORTS/,$p' "$def" | sed '1d; s/;.*//' |
  awk 'NF { sub(/=.*/, "", $1); print $1 }' | sort >"$tmp/def"
status=0
if grep -q '@' "$tmp/dll"; then
  echo "decorated export names in $dll:" >&2
  grep '@' "$tmp/dll" >&2
  status=1
fi
if ! diff -u "$tmp/def" "$tmp/dll" >"$tmp/diff"; then
  echo "exports of $dll differ from $def (- only in the .def, + only in the DLL):" >&2
  grep '^[-+][^-+]' "$tmp/diff" >&2 || true
  status=1
fi
if [ "$status" = 0 ]; then
  echo "$(wc -l <"$tmp/def") exports of $(basename "$dll") match $(basename "$def")"
fi
exit $status
