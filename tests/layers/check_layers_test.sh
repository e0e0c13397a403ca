#!/bin/sh
# Runs scripts/check-layers.sh over a small tree that keeps the rules, then over the same tree
# with one offending include planted at a time: each plant must fail the check and be named
# by file and line.
# Usage: check_layers_test.sh SOURCE_ROOT
check=$1/scripts/check-layers.sh
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
failures=0

# A tree that uses every layer the way it may.
clean_tree() {
  rm -rf "$work/tree" && mkdir -p "$work/tree" && cd "$work/tree" || exit 2
  mkdir -p app text core drivers/qwk ui extract
  printf '#include "ui/interface.h"\n#include "drivers/formats.h"\n#include "core/mail_manager.h"\n' > app/main.cpp
  printf '#include "app/files.h"\n#include <unistd.h>\n' > app/files.cpp
  printf '#include "text/charset.h"\n#include "app/options.h"\n' > text/charset.cpp
  printf '#include "core/letter_header.h"\n#include "text/mime.h"  // words\n' > core/area_list.cpp
  printf '#include "core/collection.h"\n#include <fcntl.h>\n' > core/collection.cpp
  printf '#include <string>\n' > core/collection.h
  printf '#include "drivers/qwk/qwk.h"\n#include "core/dir_list.h"\n#include "text/mime.h"\n#include "app/files.h"\n' > drivers/qwk/qwk.cpp
  printf '#include "ui/window.h"\n#include "core/mail_manager.h"\n' > ui/letter_list_window.cpp
  printf '#include "ui/screen.h"\n#include <ncursesw/curses.h>\n' > ui/screen.cpp
  printf '#include <curses.h>\n' > ui/window.h
  printf '#include "core/collection.h"\n#include <cstdio>\n' > extract/main.cpp
}

# plant FILE INCLUDE: appends INCLUDE to FILE as its second line and expects FILE:2 reported.
plant() {
  clean_tree
  { echo '// planted'; echo "$2"; } >> "$1.tmp"
  [ -f "$1" ] && cat "$1" >> "$1.tmp"
  mv "$1.tmp" "$1"
  out=$(sh "$check" "$work/tree" 2>&1)
  rc=$?
  if [ "$rc" -ne 1 ] || ! printf '%s\n' "$out" | grep -q "^$1:2: "; then
    echo "FAIL: $1 with '$2' was not caught (exit $rc): $out"
    failures=$((failures + 1))
  fi
}

clean_tree
if ! out=$(sh "$check" "$work/tree" 2>&1); then
  echo "FAIL: the clean tree was refused: $out"
  failures=$((failures + 1))
fi

plant app/options.cpp '#include "text/charset.h"'
plant text/charset.h '#include "core/letter_header.h"'
plant core/area_list.cpp '#include "drivers/formats.h"'
plant core/area_list.cpp '#include "ui/window.h"'
plant core/collection.cpp '#include "app/files.h"'
plant core/collection.h '#include "core/dir_list.h"'
plant drivers/qwk/qwk.cpp '#include "ui/keys.h"'
plant ui/letter_list_window.cpp '#include "drivers/formats.h"'
plant ui/letter_list_window.cpp '#include <ncursesw/curses.h>'
plant ui/letter_list_window.cpp '  #  include <curses.h>'
plant core/area_list.cpp '#include <term.h>'
plant app/main.cpp '#include <ncurses.h>'
plant extract/main.cpp '#include "core/mail_manager.h"'
plant ui/letter_list_window.cpp '#include "window.h"'
plant drivers/qwk/qwk.cpp '#include "../../core/dir_list.h"'

[ "$failures" -eq 0 ] && echo "every planted include was caught"
exit "$failures"
