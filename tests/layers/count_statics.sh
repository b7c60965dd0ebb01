#!/usr/bin/env bash
# The mutable statics of the programs (src/, tests left out): every variable of namespace scope
# (a line of its own at the left margin, as .clang-format lays them out) and every `static` or
# `thread_local` one within a function or class that is neither const nor constexpr. Each is
# printed; the check fails when there are more than `allowed`, the count when it was last
# lowered, which may only fall (to zero: what a run needs is passed in, not kept aside).
#
# One variable is let stand, by its name, in each host: `signalHandlers` (host/*/signal_handlers.h,
# defined in host/*/signal_handlers.cpp), what the signal handlers reach. A handler is called
# with the signal's number alone, so what it sets (the break key, which must stop even a blocked
# read or write; a resize, a stop, a continue) and what it needs (the terminal's modes, handed
# back on every fault) cannot be passed to it: they sit in that one struct, and nothing else may.
# It is printed apart; any other declaration, in those files or elsewhere, counts.
# Usage: count_statics.sh SOURCE_DIR.
set -u
allowed=0
signal_handlers='SignalHandlerState signalHandlers;'

src=${1:?source directory}/src
cd "$src" || exit 2

# A variable's declaration: a type, its name, then ";", "=", "{" or "[" (a function's name is
# followed by "(" instead). Templates' arguments are left out before const is looked for.
declared='^[[:space:]]*([A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&])?([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*(\[[^]]*\])?[[:space:]]*(;|=|\{)'
not_variables='^(namespace|using|typedef|struct|class|union|enum|template|friend|extern|return|case|default|public|private|protected|goto|delete|#|//|}|\))'

mutable_static() {  # the declaration's line on stdin; true when it is a mutable variable
  local text
  IFS= read -r text
  local bare=${text#"${text%%[![:space:]]*}"}
  [[ "$bare" =~ $not_variables ]] && return 1
  [[ "$text" =~ $declared ]] || return 1
  local head=${BASH_REMATCH[0]}
  while [[ "$head" =~ \<[^\<\>]*\> ]]; do head=${head//"${BASH_REMATCH[0]}"/}; done
  [[ "$head" =~ (^|[^A-Za-z0-9_])(const|constexpr)([^A-Za-z0-9_]|$) ]] && return 1
  return 0
}

found=()
kept=()
while IFS= read -r file; do
  while IFS= read -r hit; do
    line=${hit%%:*}
    text=${hit#*:}
    mutable_static <<<"$text" || continue
    if [[ "$file" == host/linux/signal_handlers.cpp || "$file" == host/windows/signal_handlers.cpp ]] &&
      [[ "$text" == "$signal_handlers" ]]; then
      kept+=("$file:$line: $text")
      continue
    fi
    found+=("$file:$line: ${text#"${text%%[![:space:]]*}"}")
  done < <(grep -nE '^[A-Za-z_]|^[[:space:]]+(static|thread_local|inline static)[[:space:]]' "$file")
done < <(find . \( -name '*.cpp' -o -name '*.h' \) ! -name '*_test.cpp' | sed 's|^\./||' | sort)

((${#kept[@]} > 0)) && printf 'the signal handlers'"'"' state, let stand: %s\n' "${kept[@]}"
((${#found[@]} > 0)) && printf '%s\n' "${found[@]}"
count=${#found[@]}
if ((count > allowed)); then
  echo "count_statics: $count mutable statics, more than the $allowed allowed: pass it in instead"
  exit 1
fi
echo "count_statics: $count mutable statics, $allowed allowed (the goal is none)"
((count < allowed)) && echo "count_statics: lower \`allowed\` in $0 to $count"
exit 0
