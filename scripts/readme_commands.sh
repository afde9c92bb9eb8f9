#!/usr/bin/env bash
# Writes the README's list of commands from the command table that the tests
# hold (apps/desktop/ipc/register_test.cpp), between the
# README's "commands" markers. With --check it changes nothing and fails when
# the README's list differs from the table.
set -euo pipefail
cd "$(dirname "$0")/.."
table=apps/desktop/ipc/register_test.cpp
readme=README.md
begin='<!-- commands: written by scripts/readme_commands.sh -->'
end='<!-- end of commands -->'

# One line per family: `- family: `a`, `b`, ...`. A family opens with
# {"name", register_name_commands, and holds the quoted names that follow.
list=$(sed -n '/^const std::vector<Family> kFamilies = {$/,/^};$/p' "$table" |
  grep -oE '\{"[a-z]+", register_[a-z]+_commands|"[a-z0-9_]+"' |
  awk '
    /^\{/ { if (line != "") print line; split($0, f, "\""); line = "- " f[2] ":"; sep = " "; next }
    { gsub(/"/, "`"); line = line sep $0; sep = ", " }
    END { if (line != "") print line }')
if [ -z "$list" ]; then
  echo "readme_commands.sh: no command families found in $table" >&2
  exit 1
fi
count=$(grep -o '`[a-z0-9_]*`' <<<"$list" | wc -l)
block=$(printf '%s\n\nThe %d commands, by the family that registers them:\n\n%s\n%s' "$begin" "$count" "$list" "$end")

if ! grep -qxF "$begin" "$readme" || ! grep -qxF "$end" "$readme"; then
  echo "readme_commands.sh: $readme has no line \"$begin\" and \"$end\" to write the list between" >&2
  exit 1
fi
# The README with the block between the markers replaced.
updated=$(awk -v begin="$begin" -v end="$end" -v block="$block" '
  $0 == begin { print block; skip = 1; next }
  $0 == end { skip = 0; next }
  !skip { print }' "$readme")

if [ "${1:-}" = "--check" ]; then
  if [ "$updated" != "$(cat "$readme")" ]; then
    echo "readme_commands.sh: the README's list of commands differs from the command table in $table;" \
      "run scripts/readme_commands.sh to write it again" >&2
    diff <(cat "$readme") <(printf '%s\n' "$updated") >&2 || true
    exit 1
  fi
  exit 0
fi
printf '%s\n' "$updated" > "$readme.tmp"
mv "$readme.tmp" "$readme"
