#!/usr/bin/env bash
# Usage: man_page_options.sh PROGRAM MAN_PAGE
# The formatted man page names every option that PROGRAM --help lists, and has
# the sections a user looks for.
set -euo pipefail
program="$1"
page="$2"

help=$(QT_QPA_PLATFORM=offscreen "$program" --help)
manual=$(MANWIDTH=200 man -l "$page" 2>/dev/null)

mapfile -t options < <(grep -oE '^ +(-[a-zA-Z], )?--[a-z][a-z0-9-]*' <<<"$help" | grep -oE -- '--[a-z][a-z0-9-]*')
((${#options[@]})) || { echo "no options found in --help" >&2; exit 1; }

status=0
for option in "${options[@]}"; do
  grep -qE -- "^ +(-[a-zA-Z], )?${option}( |$)" <<<"$manual" || { echo "man page lacks $option" >&2; status=1; }
done
for section in NAME SYNOPSIS OPTIONS PORTS "EXIT STATUS" SIGNALS FILES EXAMPLES; do
  grep -qx "$section" <<<"$manual" || { echo "man page lacks the section $section" >&2; status=1; }
done
exit "$status"
