# bash completion for kqv3to4-convert
_kqv3to4_convert() {
    local cur prev words cword
    _init_completion || return

    case $prev in
        --format)
            COMPREPLY=($(compgen -W 'jsonl csv' -- "$cur"))
            return
            ;;
        --dump)
            _filedir '@(kqv|KQV|kq4|KQ4)'
            return
            ;;
        -h | --help | --version)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--each --replace --check --dump --format --help --version' -- "$cur"))
        return
    fi

    # The target of SOURCE TARGET is a version-4 file; everything else is a source.
    local i args=0 options=""
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --format) ((i++)) ;;
            -*) options+=" ${words[i]}" ;;
            *) ((args++)) ;;
        esac
    done
    if [[ -z $options && $args -eq 1 ]]; then
        _filedir '@(kq4|KQ4)'
    else
        _filedir '@(kqv|KQV)'
    fi
} &&
    complete -F _kqv3to4_convert kqv3to4-convert
