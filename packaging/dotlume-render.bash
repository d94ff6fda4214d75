# bash completion for dotlume-render. The options are read from its --help, so they follow
# whatever the installed tool offers; --theme offers the tool's themes.
_dotlume_render()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
        --theme)
            COMPREPLY=($(compgen -W "list $("$1" --theme list 2>/dev/null | cut -d' ' -f1)" -- "$cur"))
            return
            ;;
        --frames)
            COMPREPLY=($(compgen -d -- "$cur"))
            return
            ;;
        --display | --set | --ticks | --tolerance)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        local options
        options=$("$1" --help 2>&1 | grep -oE -- '(^|[ ,])--?[A-Za-z][-A-Za-z0-9]*' | tr -d ' ,' | sort -u)
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _dotlume_render dotlume-render
