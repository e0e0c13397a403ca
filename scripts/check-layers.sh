#!/bin/sh
# Checks the #include lines of every source folder against the layers it may use, and prints
# each offending line as FILE:LINE: INCLUDE: REASON. Exits 1 if any line offends.
# Usage: check-layers.sh [SOURCE_ROOT]
#
# The layers, lowest first, follow the libraries' link lines:
#   app (platform, options) <- text <- core <- drivers
#                                      core <- ui
# app/main.cpp builds the program from all of them. The collection reader (core/collection.*)
# stands alone, and tsextract (extract/) uses nothing else. Only ui/screen.*,
# ui/window.* and ui/curses_surface.* (the surface of a curses window) speak to curses.
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root" || exit 2

files=$(find app text core drivers ui extract -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
[ -n "$files" ] || { echo "check-layers: no sources under $root"; exit 2; }

# shellcheck disable=SC2086 # the file names are the tree's own, without spaces
awk '
# The folders a file may include from; "*" for any.
function allowed(f) {
  if (f == "app/main.cpp") return "*"
  if (f ~ /^core\/collection\.(h|cpp)$/) return "core/collection.h"
  if (f ~ /^extract\//) return "core/collection.h"
  if (f ~ /^app\//) return "app"
  if (f ~ /^text\//) return "text app"
  if (f ~ /^core\//) return "core text app"
  if (f ~ /^drivers\//) return "drivers core text app"
  if (f ~ /^ui\//) return "ui core text app"
  return ""
}
function offend(why) {
  printf "%s:%d: #include %s: %s\n", FILENAME, FNR, target, why
  bad = 1
}
/^[ \t]*#[ \t]*include[ \t]*[<"]/ {
  target = $0
  sub(/^[ \t]*#[ \t]*include[ \t]*/, "", target)
  sub(/[ \t]*(\/\/.*)?$/, "", target)
  path = substr(target, 2, length(target) - 2)
  if (path ~ /(^|\/)(n?curses|term|panel|menu|form)\.h$/ || path ~ /^ncursesw?\//) {
    if (FILENAME !~ /^ui\/(screen|window|curses_surface)\.(h|cpp)$/)
      offend("only ui/screen, ui/window and ui/curses_surface speak to curses")
    next
  }
  if (path !~ /^(app|text|core|drivers|ui|extract)\// && substr(target, 1, 1) != "\"") next
  may = allowed(FILENAME)
  if (may == "*") next
  if (path !~ /\//) { offend("name the folder: includes are written from the source root"); next }
  if (path ~ /(^|\/)\.\.\//) { offend("no \"..\" in an include: write it from the source root"); next }
  folder = path
  sub(/\/.*/, "", folder)
  n = split(may, list, " ")
  for (i = 1; i <= n; i++) {
    if (list[i] == folder || list[i] == path) next
  }
  offend(FILENAME " may include only " may)
}
END { exit bad }
' $files
