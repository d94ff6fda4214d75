# bash completion for dotlume-render and dotlume-view, installed under the name of each. What
# they complete is read from the installed tools themselves, so it follows what they offer: the
# options from --help, the themes from dotlume-render --theme list, the properties of --set
# from the renderer's list of them in --help.

# The options of a tool: every word of its --help that starts with a dash.
_dotlume_options()
{
    "$1" --help 2>&1 | grep -oE -- '(^|[ ,])--?[A-Za-z][-A-Za-z0-9]*' | tr -d ' ,' | sort -u
}

# The themes, from the renderer beside the tool or on the PATH.
_dotlume_themes()
{
    local render=${1%/*}/dotlume-render
    [[ $1 == */* && -x $render ]] || render=dotlume-render
    "$render" --theme list 2>/dev/null | cut -d' ' -f1
}

# The properties that --set takes, each with its '=': the entries of the renderer's list.
_dotlume_properties()
{
    "$1" --help 2>/dev/null | sed -n '/^Properties for --set/,$ s/^  \([A-Z][A-Za-z0-9]*\) .*/\1=/p'
}

_dotlume_render()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
        --theme)
            mapfile -t COMPREPLY < <(compgen -W "list $(_dotlume_themes "$1")" -- "$cur")
            return
            ;;
        --set)
            mapfile -t COMPREPLY < <(compgen -W "$(_dotlume_properties "$1")" -- "$cur")
            compopt -o nospace 2>/dev/null
            return
            ;;
        --frames)
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --rom)
            mapfile -t COMPREPLY < <(compgen -W "A00 A02" -- "$cur")
            return
            ;;
        --layout)
            mapfile -t COMPREPLY < <(compgen -W "mono1-msb mono1-lsb mono1-pages grey2 grey4 grey8" -- "$cur")
            return
            ;;
        --display | --ticks | --tolerance | --panel | --pin-map | --crop)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_dotlume_options "$1")" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

_dotlume_view()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    case $prev in
        --theme)
            mapfile -t COMPREPLY < <(compgen -W "$(_dotlume_themes "$1")" -- "$cur")
            return
            ;;
        --dot-style)
            # "--dot-style STYLE  flat, smooth or glow, for every display"
            local styles
            styles=$("$1" --help 2>/dev/null | sed -n 's/^ *--dot-style *[A-Z]* *\([^,]*\(, [^,]*\)*\) or \([^,]*\),.*/\1 \3/p' | tr -d ',')
            mapfile -t COMPREPLY < <(compgen -W "$styles" -- "$cur")
            return
            ;;
        --zoom | --speed | --after | --seconds | --display)
            return
            ;;
    esac
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_dotlume_options "$1")" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
    fi
}

complete -o filenames -F _dotlume_render dotlume-render
complete -o filenames -F _dotlume_view dotlume-view
