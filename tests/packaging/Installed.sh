#!/usr/bin/env bash
# What an install offers beyond the CMake package, used as a user would: the pkg-config files
# build programs, the manual page holds every option of --help, the bash completion completes.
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

# The manual page: every option of --help is a term of its own.
page="$prefix/share/man/man1/dotlume-render.1"
[ -f "$page" ] || fail "no manual page at $page"
grep -q '^\.TH DOTLUME\\-RENDER 1 .*Dotlume '"$version" "$page" || fail "the page's title and version"
for option in $("$render" --help | grep -oE -- '^ +--[a-z-]+' | tr -d ' '); do
    grep -q "^\.B ${option//-/\\\\-}\b" "$page" || fail "$option is not a term of the manual page"
done

# The completion: options from the installed tool's --help, themes after --theme, files last.
export PATH="$prefix/bin:$PATH"
# shellcheck disable=SC1091
source "$prefix/share/bash-completion/completions/dotlume-render"
complete_words() {
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _dotlume_render dotlume-render "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf '%s\n' "${COMPREPLY[@]}" | sort
}
[ "$(complete_words dotlume-render --ti)" = "--ticks" ] || fail "--ti completes to $(complete_words dotlume-render --ti)"
[ "$(complete_words dotlume-render --theme led-)" = "$(printf 'led-amber\nled-green\nled-red')" ] ||
    fail "--theme led- completes to $(complete_words dotlume-render --theme led-)"
cd "$work"
touch board.json
[ "$(complete_words dotlume-render --png out.png boa)" = "board.json" ] || fail "a file name"
echo "pkg-config, manual page and completion as installed"
