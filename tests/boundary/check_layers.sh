#!/usr/bin/env bash
# Layers depend downward: every file under lf/ belongs to a component of the layer map
# (layers.txt beside this script), and
#   - an include of an internal header reaches only the file's own component or a lower
#     layer: never a higher layer (upward) nor another component of the same layer
#     (sideways);
#   - headers do not include each other in a circle;
#   - given the library's object files, no object refers to a symbol defined in a higher
#     layer or a sideways component: the calls the includes do not show, made through the
#     public headers (a public function is implemented somewhere too).
# Usage: check_layers.sh SOURCE_ROOT [OBJECTS_LIST]
#   OBJECTS_LIST: a file holding the library's object files, separated by ';' or newlines,
#   each named .../lf.dir/<path under lf/>.o as CMake names them.
set -euo pipefail
root=$1
objects_list=${2:-}
map="$(dirname "$(readlink -f "$0")")/layers.txt"
cd "$root"

# prefix -> "layer component", longest prefixes first.
declare -a prefixes=()
declare -A layer_of=() component_of=()
while read -r layer component rest; do
  [[ -z "$layer" || "$layer" == \#* ]] && continue
  for p in $rest; do
    prefixes+=("$p")
    layer_of[$p]=$layer
    component_of[$p]=$component
  done
done < "$map"
mapfile -t prefixes < <(printf '%s\n' "${prefixes[@]}" | awk '{ print length($0), $0 }' | sort -rn | cut -d' ' -f2)

# Sets `layer` and `component` for a path under lf/; false when no prefix matches.
place() {
  local p
  for p in "${prefixes[@]}"; do
    if [[ "$1" == "$p"* ]]; then
      layer=${layer_of[$p]}
      component=${component_of[$p]}
      return 0
    fi
  done
  return 1
}

failures=0
fail() {
  echo "$1"
  failures=$((failures + 1))
}

# Whether `from` may depend on `to`; prints the violation otherwise.
check_edge() { # from to what
  local from=$1 to=$2 what=$3 fl fc tl tc
  place "$from"; fl=$layer; fc=$component
  place "$to"; tl=$layer; tc=$component
  [[ "$fc" == "$tc" ]] && return 0
  if ((tl > fl)); then
    fail "upward: $from ($fc, layer $fl) $what $to ($tc, layer $tl)"
  elif ((tl == fl)); then
    fail "sideways: $from ($fc) $what $to ($tc), both layer $fl"
  fi
}

mapfile -t files < <(find lf -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
header_edges=$(mktemp)
trap 'rm -f "$header_edges"' EXIT
for f in "${files[@]}"; do
  place "$f" || { fail "not in the layer map: $f"; continue; }
  while read -r inc; do
    [[ -z "$inc" ]] && continue
    if [[ -f "include/$inc" ]]; then
      continue # a public header, found first on the include path
    elif [[ ! -f "$inc" ]]; then
      fail "$f includes $inc, which is neither a public nor an internal header"
      continue
    fi
    place "$inc" || continue # reported as a file of its own
    check_edge "$f" "$inc" includes
    [[ "$f" == *.h ]] && echo "$f $inc" >> "$header_edges"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(lf\/[^"]*\)".*/\1/p' "$f")
done

# A circle of headers makes tsort report a loop.
if ! loops=$(tsort "$header_edges" 2>&1 >/dev/null) || [[ -n "$loops" ]]; then
  fail "headers that include each other in a circle:"$'\n'"$loops"
fi

if [[ -n "$objects_list" ]]; then
  defs=$(mktemp)
  uses=$(mktemp)
  trap 'rm -f "$header_edges" "$defs" "$uses"' EXIT
  mapfile -t objects < <(tr ';' '\n' < "$objects_list" | sed '/^$/d')
  for o in "${objects[@]}"; do
    src="lf/${o##*lf.dir/}"
    src=${src//\/.\//\/} # lf/./api.cpp: lf/api.cpp
    src=${src%.o}
    src=${src%.obj}
    place "$src" || { fail "not in the layer map: $src (object $o)"; continue; }
    # Strong definitions only: inline functions and templates (weak) live in every user.
    nm -g --defined-only "$o" | awk -v m="$src" '$2 ~ /^[TDBRC]$/ { print $3, m }' >> "$defs"
    nm -u "$o" | awk -v m="$src" '{ print $2, m }' >> "$uses"
  done
  while read -r symbol user definer; do
    [[ "$user" == "$definer" ]] && continue
    check_edge "$user" "$definer" "refers to $(echo "$symbol" | c++filt) from"
  done < <(join <(sort -u "$uses") <(sort -u "$defs"))
fi

if ((failures > 0)); then
  echo "$failures layering problems (map: tests/boundary/layers.txt)"
  exit 1
fi
echo "every file of lf/ depends only on its own component and on lower layers" \
  "(${#files[@]} files${objects_list:+, ${#objects[@]} objects})"
