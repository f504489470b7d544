#!/usr/bin/env bash
# Checks that no include of the daemon or of the control engine runs upwards: a file of platform/
# or control/ includes only from its own folder or a lower one, the class library (core/)
# includes nothing of the control engine, and the simulated board (host/) includes nothing of the
# programs. Prints each offending include; fails when there is one. (The class library's own
# order is checked against the table its CMake file links by: tests/core/CheckCoreLayers.cmake.)
set -u
top="$(cd "$(dirname "$0")/.." && pwd)"
cd "$top" || exit 2

# Rank of each folder of the daemon, lowest first.
declare -A daemon_rank=(
    [Utility]=0 [DataModel]=1 [Models]=2 [Links]=3 [Dispatch]=4 [Board]=5
    [Services]=6 [Tasks]=7 [Commands]=8 [Startup]=9
)

# Rank of each folder of the control engine, lowest first; folders named on one row of the
# architecture's table share a rank.
declare -A control_rank=(
    [definitions]=0 [model]=1 [compilable]=2 [proxies]=3 [registry]=4 [modules]=5 [lua]=5
    [engine]=6 [design]=7 [elements]=8 [project]=9 [panels]=9
)

bad=0
report() { echo "$1: includes \"$2\" ($3)"; bad=1; }

check_tree() { # root, name of rank table, reason
    local root=$1 table=$2
    local -n rank=$table
    while IFS= read -r line; do
        local file=${line%%:*} rest=${line#*:}
        rest=${rest#*:}
        local inc=${rest#*\"}
        inc=${inc%%\"*}
        local rel=${file#"$root"/}
        local from=${rel%%/*}
        local to=${inc%%/*}
        [ "$from" = "$rel" ] && from=top
        [ "$to" = "$inc" ] && continue
        [ -n "${rank[$to]+x}" ] || continue
        if [ "$from" = top ]; then continue; fi
        [ -n "${rank[$from]+x}" ] || { report "$file" "$inc" "folder $from has no place in the layer order"; continue; }
        if [ "${rank[$to]}" -gt "${rank[$from]}" ]; then
            report "$file" "$inc" "$to lies above $from"
        fi
    done < <(grep -rnE '^\s*#\s*include\s+"' "$root" --include=*.h --include=*.cpp)
}

check_tree platform daemon_rank
check_tree control control_rank

control_folders=$(IFS='|'; echo "${!control_rank[*]}")
while IFS= read -r line; do
    file=${line%%:*}; inc=${line#*\"}; inc=${inc%%\"*}
    report "$file" "$inc" "the class library includes nothing of the control engine"
done < <(grep -rnE "^\s*#\s*include\s+\"(control/|($control_folders)/)" core --include=*.h --include=*.cpp)

while IFS= read -r line; do
    file=${line%%:*}; inc=${line#*\"}; inc=${inc%%\"*}
    report "$file" "$inc" "the simulated board includes no program"
done < <(grep -rnE '^\s*#\s*include\s+"(platform|control|upgrade)/|^\s*#\s*include\s+"(Utility|DataModel|Models|Links|Dispatch|Board|Services|Tasks|Commands|Startup)/' host --include=*.h --include=*.cpp)

exit $bad
