#!/usr/bin/env bash
# The bash completion offers oxa's commands and each command's options, as the built oxa's
# help texts list them: completion.sh OXA_FOLDER COMPLETION_FILE
set -euo pipefail
PATH=$1:$PATH
source /usr/share/bash-completion/bash_completion
source "$2"

complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _oxa
    echo "${COMPREPLY[*]}"
}

check() {
    local want=$1
    shift
    local got
    got=$(complete_words "$@")
    [ "$got" = "$want" ] || { echo "'$*' completes to '$got', not '$want'" >&2; exit 1; }
}

check "print" oxa pr
check "decode" oxa de
check "--duplex" oxa print --du
check "--quiet" oxa inspect --q
check "--output" oxa decode --o
