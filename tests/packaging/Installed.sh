#!/usr/bin/env bash
# What an install offers beyond the CMake package, used as a user would: the pkg-config files
# build programs (and say so when C++20 is missing), the manual pages hold every option of
# --help, the bash completion completes both tools.
#   Installed.sh PREFIX LIBDIR CONSUMER_SOURCE_DIR WORK_DIR VERSION
# CXX, CXXFLAGS and LDFLAGS: the compiler and flags of the build.
set -euo pipefail
prefix=$1 libdir=$2 consumer=$3 work=$4 version=$5
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

# pkg-config: the version, and programs built from its flags alone.
export PKG_CONFIG_PATH="$prefix/$libdir/pkgconfig"
[ "$(pkg-config --modversion dotlume)" = "$version" ] || fail "pkg-config --modversion dotlume"
# shellcheck disable=SC2046,SC2086
"${CXX:-c++}" -std=c++20 $CXXFLAGS -DPACKAGE_VERSION="\"$version\"" "$consumer/main.cpp" -o "$work/consumer" \
    $LDFLAGS $(pkg-config --cflags --libs dotlume)
"$work/consumer" >/dev/null || fail "the consumer built with pkg-config"
# Without C++20 the first error says what is missing.
# shellcheck disable=SC2046,SC2086
if "${CXX:-c++}" -std=c++17 $CXXFLAGS -DPACKAGE_VERSION="\"$version\"" -c "$consumer/main.cpp" -o "$work/cxx17.o" \
    $(pkg-config --cflags dotlume) 2>"$work/cxx17.err"; then
    fail "the headers compile as C++17"
fi
grep -m1 'error' "$work/cxx17.err" | grep -q 'Dotlume needs C++20 (-std=c++20)' ||
    fail "the first error without C++20: $(grep -m1 error "$work/cxx17.err")"
if [ -f "$PKG_CONFIG_PATH/dotlume-image.pc" ]; then
    cat > "$work/image.cpp" <<'CPP'
#include "Dotlume/Dotlume.h"
#include "Image/Image.h"
int main(int, char** argv)
{
    dotlume::TDotlume display(nullptr);
    display.Paint();
    dotlume::SavePng(display.Surface(), argv[1]);
}
CPP
    # shellcheck disable=SC2046,SC2086
    "${CXX:-c++}" -std=c++20 $CXXFLAGS "$work/image.cpp" -o "$work/image" $LDFLAGS $(pkg-config --cflags --libs dotlume-image)
    "$work/image" "$work/frame.png"
    [ "$(head -c 4 "$work/frame.png" | tail -c 3)" = "PNG" ] || fail "dotlume-image wrote no PNG"
fi

render="$prefix/bin/dotlume-render"
[ -x "$render" ] || exit 0

# The manual pages: every option of --help is a term of OPTIONS, after the DESCRIPTION's text.
for tool in "$prefix"/bin/dotlume-*; do
    name=$(basename "$tool")
    page="$prefix/share/man/man1/$name.1"
    [ -f "$page" ] || fail "no manual page at $page"
    title=${name^^}
    grep -qF ".TH ${title//-/\\-} 1 \"\" \"Dotlume $version\"" "$page" || fail "$name: the page's title and version"
    sections=$(grep -E '^\.(SH|TP)' "$page" | uniq)
    [ "$(sed -n '3,5p' <<<"$sections")" = "$(printf '.SH DESCRIPTION\n.SH OPTIONS\n.TP')" ] ||
        fail "$name: DESCRIPTION, then OPTIONS with the terms: $(head -5 <<<"$sections" | tr '\n' ' ')"
    for option in $(QT_QPA_PLATFORM=offscreen "$tool" --help | grep -oE -- '^ +--[a-z-]+' | tr -d ' '); do
        grep -q "^\.B ${option//-/\\\\-}\b" "$page" || fail "$option is not a term of the manual page of $name"
    done
done

# The completion: options from the installed tool's --help, themes after --theme, files last.
export PATH="$prefix/bin:$PATH"
# shellcheck disable=SC1091
source "$prefix/share/bash-completion/completions/dotlume-render"
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    "_${1//-/_}" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
# words... -> expected completions, one a line
expect_completion() {
    local expected=$1
    shift
    [ "$(complete_words "$@")" = "$expected" ] || fail "'$*' completes to '$(complete_words "$@" | tr '\n' ' ')'"
}
cd "$work"
touch board.json "my board.json"
expect_completion --ticks dotlume-render --ti
expect_completion "$(printf 'led-amber\nled-green\nled-red')" dotlume-render --theme led-
expect_completion "$(printf 'PixelOff=\nPixelOn=')" dotlume-render --set PixelO
expect_completion board.json dotlume-render --png out.png boa
expect_completion "my board.json" dotlume-render --png out.png my
if [ -x "$prefix/bin/dotlume-view" ]; then
    # shellcheck disable=SC1091
    source "$prefix/share/bash-completion/completions/dotlume-view"
    expect_completion --theme dotlume-view --the
    expect_completion led-amber dotlume-view --theme led-a
    expect_completion "$(printf 'bloom\nflat\nglow\nsmooth')" dotlume-view --dot-style ''
    expect_completion board.json dotlume-view --zoom 3 boa
fi
echo "pkg-config, manual pages and completion as installed"
