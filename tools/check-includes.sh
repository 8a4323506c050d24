#!/usr/bin/env bash
# Checks that the includes of the product run one way: a file of a product folder includes the
# headers of its own folder and of the folders before it in ORDER, never those of a later folder
# or of a folder beside it, and never a file of tests/, fuzz/, bench/ or tools/. Headers are
# named from the root of the tree ("media/movies/flic_reader.h"); the public headers of include/
# go by their own names ("qorutil.h"), system and third-party headers are not looked at.
# Prints each include that runs the wrong way and exits 1 when there is one.
# usage: tools/check-includes.sh
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

# The product folders in the direction the data flows, one entry per step; the folders of one
# entry stand side by side and include neither each other. Every source file of these folders
# lies in exactly one listed folder (the deepest that holds it): a new folder is listed here
# before it holds code. A listed folder that does not exist holds nothing and is passed over.
ORDER=(
  decoder
  foundations
  presentation
  compressor
  plimmer
  media/imaging
  media/common
  media/filters
  media/movies
  media/vexa_reading
  media/sound_input
  media/graphics_input
  media/sound_output
  media/graphics_output
  common                  # what the player and the front end share
  "player frontend"
)

# Includes that run the wrong way and are to go, as FILE:HEADER; each is reported and passes,
# and one that no longer occurs is reported for removal. None today.
KNOWN=()

# The folders at the top of the tree (product or not): an include whose first part names one of
# them names a file of the tree.
tree_tops=$(find . -mindepth 1 -maxdepth 1 -type d ! -name '.*' ! -name 'build*' -printf '%f ')
product_tops=$(printf '%s\n' "${ORDER[@]}" | tr ' ' '\n' | sed 's|/.*||' | sort -u |
  while read -r top; do [ -d "$top" ] && printf '%s ' "$top"; done)
# shellcheck disable=SC2086  # the folder list splits on purpose
mapfile -t sources < <(find $product_tops -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.c' \
  -o -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.rc' \) | sort)

grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' /dev/null "${sources[@]}" |
  awk -v order="$(printf '%s;' "${ORDER[@]}")" -v known="${KNOWN[*]}" -v tops="$tree_tops" \
      -v product="$product_tops" -v files="${sources[*]}" '
    # The deepest listed folder that holds path, or "" when none does.
    function folder_of(path,    f, best) {
      best = ""
      for (f in step)
        if (index(path, f "/") == 1 && length(f) > length(best)) best = f
      return best
    }
    BEGIN {
      n = split(order, entries, ";")
      for (i = 1; i <= n; i++) {
        m = split(entries[i], names, " ")
        for (j = 1; j <= m; j++) step[names[j]] = i
      }
      split(tops, t, " ")
      for (i in t) top[t[i]] = 1
      split(product, p, " ")
      for (i in p) producttop[p[i]] = 1
      split(known, k, " ")
      for (i in k) { allowed[k[i]] = 1; seen[k[i]] = 0 }
      nfiles = split(files, fl, " ")
      for (i = 1; i <= nfiles; i++)
        if (folder_of(fl[i]) == "") {
          printf "%s: lies in no folder of the order\n", fl[i]
          bad++
        }
    }
    {
      # file:line:text
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2)
      line = rest; sub(/:.*/, "", line)
      text = substr(rest, length(line) + 2)
      if (!match(text, /["<][^">]*[">]/)) next
      header = substr(text, RSTART + 1, RLENGTH - 2)
      first = header; sub(/\/.*/, "", first)
      from = folder_of(file)
      if (from == "") next   # reported above
      if (header ~ /^\.\.?\//) {
        printf "%s:%s: includes %s by a relative path; name it from the root\n", file, line, header
        bad++; next
      }
      if (header == first || !(first in top)) next   # a public, system or third-party header
      to = folder_of(header)
      why = ""
      if (to == "") {
        if (first in producttop) why = "which lies in no folder of the order"
        else why = "from outside the product folders"
      } else if (to != from) {
        if (step[to] > step[from]) why = "from a later folder (" to " comes after " from ")"
        else if (step[to] == step[from]) why = "from a folder beside it (" to " and " from ")"
      }
      if (why == "") next
      if ((file ":" header) in allowed) {
        printf "%s:%s: includes %s: a known exception, to go\n", file, line, header
        seen[file ":" header] = 1
        next
      }
      printf "%s:%s: includes %s, %s\n", file, line, header, why
      bad++
    }
    END {
      for (e in seen)
        if (!seen[e]) printf "the known exception %s no longer occurs: remove it from KNOWN\n", e
      if (bad) {
        printf "%d include(s) or file(s) out of the one-way order of tools/check-includes.sh\n", bad
        exit 1
      }
      printf "the includes of all %d product files run one way\n", nfiles
    }'
