#!/usr/bin/env bash
# Puts the project's licence in every source file's first lines: "// SPDX-License-Identifier:
# GPL-3.0-or-later" as the first line of the C and C++ files under src/, tests/, bench/ and fuzz/,
# and the same after "#" as the first line of the CMake files, or, in a script with a #! line (shell
# or Python), after the comments that follow it (which scripts print as their --help).
#   scripts/spdx.sh           adds the line to every file that lacks it (the files git knows, and
#                             new ones it does not ignore)
#   scripts/spdx.sh --check   changes nothing; fails, listing the files that lack it
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
  --check) check=1 ;;
  '') ;;
  *) echo "spdx.sh: unknown option $1 (see --help)" >&2; exit 2 ;;
esac

tag='SPDX-License-Identifier: GPL-3.0-or-later'

# The comment that starts the line in FILE, or nothing for a file that takes no line.
comment_of() {
  case "$1" in
    src/*.cpp|src/*.h|src/*.h.in|tests/*.cpp|tests/*.h|bench/*.cpp|bench/*.h|fuzz/*.cpp|fuzz/*.h) echo '//' ;;
    CMakeLists.txt|*/CMakeLists.txt|*.cmake|*.sh|*.py|packaging/bash-completion/*) echo '#' ;;
    *)
      # A script without an extension (.ci/run) is known by its interpreter.
      if head -n 1 "$1" | grep -Eq '^#!.*(sh|bash|python3?)$'; then echo '#'; fi ;;
  esac
}

# In a function read whole before it runs: this script is one of the files it may rewrite.
main() {
  missing=()
  while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue
    comment=$(comment_of "$file")
    [ -n "$comment" ] || continue
    # Where the line goes: first, or after a #! line and the comments right below it.
    if head -c 2 "$file" | grep -q '^#!'; then
      at=$(awk 'NR > 1 && !/^#/ { print NR - 1; found = 1; exit } END { if (!found) print NR }' "$file")
    else
      at=0
    fi
    head -n "$((at + 1))" "$file" | grep -qxF "$comment $tag" && continue
    missing+=("$file")
    [ "$check" = 1 ] && continue
    scratch=$(mktemp)
    { head -n "$at" "$file"; echo "$comment $tag"; tail -n +"$((at + 1))" "$file"; } >"$scratch"
    # Written through the old file, so that its mode stays.
    cat "$scratch" >"$file"
    rm -f "$scratch"
  done < <(git ls-files -z --cached --others --exclude-standard)

  if [ "$check" = 1 ]; then
    if [ ${#missing[@]} -gt 0 ]; then
      echo "spdx.sh: these files lack the line \"$tag\" (scripts/spdx.sh adds it):" >&2
      printf '  %s\n' "${missing[@]}" >&2
      exit 1
    fi
  elif [ ${#missing[@]} -gt 0 ]; then
    echo "spdx.sh: added the licence line to ${#missing[@]} files"
  fi
}
main; exit
