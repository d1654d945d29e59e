#!/usr/bin/env bash
# Fails when a source file under src/ includes a header of a library that its own library does not depend on.
# The libraries and their dependencies are the orvinta_library(NAME DEPS ...) lines of CMakeLists.txt, listed in
# dependency order; a library may use what its DEPS name and, through them, what those use. An include of a folder
# that is not there (yet) or is the file's own library is fine.
#   tools/check_layers.sh [source root]     prints every upward include as FILE:LINE: ... and exits 1 if any
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
cmake_file="$root/CMakeLists.txt"
[ -f "$cmake_file" ] || { echo "check_layers: no $cmake_file" >&2; exit 2; }

declare -A deps=()    # library -> direct library dependencies (space-separated)
declare -a order=()
# Each call, joined onto one line, without comments: "orvinta_library(app EXCLUDE x DEPS a b)".
calls=$(sed 's/#.*//' "$cmake_file" | tr '\n' ' ' | grep -o 'orvinta_library([^)]*)' || true)
while IFS= read -r call; do
    [ -n "$call" ] || continue
    words=${call#orvinta_library(}
    words=${words%)}
    read -r -a list <<<"$words"
    name=${list[0]}
    order+=("$name")
    direct=""
    in_deps=0
    for w in "${list[@]:1}"; do
        case "$w" in
        DEPS) in_deps=1 ;;
        EXCLUDE) in_deps=0 ;;
        *) [ "$in_deps" = 1 ] && direct+=" $w" ;;
        esac
    done
    deps[$name]=$direct
done <<<"$calls"
[ ${#order[@]} -gt 0 ] || { echo "check_layers: no orvinta_library lines in $cmake_file" >&2; exit 2; }

# Transitive closure, in listed order: a library's dependencies are listed before it.
declare -A allowed=()
for name in "${order[@]}"; do
    set_=" "
    for d in ${deps[$name]}; do
        [ -n "${deps[$d]+x}" ] || continue # an outside target (SDL2::SDL2, ZLIB::ZLIB, ...)
        set_+="$d ${allowed[$d]} "
    done
    allowed[$name]=$set_
done

failures=0
for name in "${order[@]}"; do
    dir="$root/src/$name"
    [ -d "$dir" ] || continue
    while IFS= read -r hit; do
        [ -n "$hit" ] || continue
        file=${hit%%:*}
        rest=${hit#*:}
        line=${rest%%:*}
        [[ ${rest#*:} =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"/]+)/ ]] || continue
        included=${BASH_REMATCH[1]}
        [ "$included" != "$name" ] || continue
        [ -n "${deps[$included]+x}" ] || continue # not a library folder
        case "${allowed[$name]}" in
        *" $included "*) ;;
        *)
            echo "${file#"$root"/}:$line: $name includes $included, which is not among its dependencies in CMakeLists.txt"
            failures=$((failures + 1))
            ;;
        esac
    done < <(grep -rn --include='*.h' --include='*.cpp' --include='*.c' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$dir" || true)
done

if [ "$failures" -gt 0 ]; then
    echo "check_layers: $failures include(s) of libraries that are not dependencies (an upward or undeclared use)"
    exit 1
fi
echo "check_layers: every include under src/ follows the dependency order (${#order[@]} libraries)"
