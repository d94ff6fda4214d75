#!/usr/bin/env bash
# cpack -G DEB: the package is laid out as Debian's own are, for /usr with the multiarch library
# folder and the Qt plugin and QML module in the folders Debian's Qt searches, where that Qt
# loads them; it is stripped; its Depends name what it runs and builds with; its samples and
# guide are where its manual pages and --help say; a consumer builds against an extracted copy.
#   Deb.sh BUILD_DIR CONSUMER_SOURCE_DIR WORK_DIR VERSION GENERATOR CONFIG WITH_QT WITH_RENDER
# CXX, CXXFLAGS and LDFLAGS: the compiler and flags of the build.
set -euo pipefail
build=$1 consumer=$2 work=$3 version=$4 generator=$5 config=$6 with_qt=$7 with_render=$8
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/dotlume_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb in $work"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = dotlume ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"

# The layout: libraries and their CMake and pkg-config files in the multiarch folder, nothing
# in /usr/lib itself but the Python module.
ma=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib="usr/lib/$ma"
dpkg-deb -c "$deb" | awk '{print $(NF - 1) == "->" ? $(NF - 2) : $NF}' | sed 's|^\./||' > "$work/contents.txt"
expect() { grep -qE "^$1\$" "$work/contents.txt" || fail "the package holds no $1"; }
expect "$lib/libdotlume\.(a|so)"
expect "$lib/libdotlume_platform\.(a|so)"
expect 'usr/include/dotlume/Dotlume/Dotlume\.h'
expect 'usr/include/dotlume/Dotlume/Version\.h'
expect "$lib/cmake/Dotlume/DotlumeConfig\.cmake"
expect "$lib/pkgconfig/dotlume\.pc"
expect 'usr/share/doc/Dotlume/LICENSE'
expect 'usr/share/doc/Dotlume/docs/user-guide\.md'
expect 'usr/share/doc/Dotlume/examples/board\.json'
expect 'usr/share/doc/Dotlume/Main/Form1\.json'
if [ "$with_render" = 1 ]; then
    expect 'usr/bin/dotlume-render'
    expect 'usr/share/man/man1/dotlume-render\.1(\.gz)?'
    expect 'usr/share/bash-completion/completions/dotlume-render'
fi
if grep -q '^usr/bin/dotlume-view$' "$work/contents.txt"; then
    expect 'usr/share/man/man1/dotlume-view\.1(\.gz)?'
    expect 'usr/share/bash-completion/completions/dotlume-view'
fi
! grep -vE "^usr/lib/($ma|python3)(/|\$)" "$work/contents.txt" | grep -qE '^usr/lib/.' ||
    fail "outside the multiarch folder: $(grep -vE "^usr/lib/($ma|python3)(/|\$)" "$work/contents.txt" | grep -E '^usr/lib/.' | head -3)"
! grep -qE '^usr/include/dotlume/(Tools|Main|tests)/' "$work/contents.txt" || fail "internal headers in the package"

root="$work/root"
dpkg-deb -x "$deb" "$root"

# Stripped: no symbol table in a program or shared object, no debug information anywhere.
while IFS= read -r -d '' f; do
    case $(file -b "$f") in
        ELF*"not stripped"*) fail "not stripped: ${f#"$root"/}" ;;
        ELF* | *"ar archive"*)
            ! readelf -S --wide "$f" 2>/dev/null | grep -q '\.debug_' || fail "debug information in ${f#"$root"/}" ;;
    esac
done < <(find "$root" -type f -print0)

# Depends: the Python module's NumPy and the one Python version it was built for.
depends=$(dpkg-deb -f "$deb" Depends)
module=$(grep -oE '_dotlume\.cpython-3[0-9]+' "$work/contents.txt" | head -1 || true)
if [ -n "$module" ]; then
    minor=${module#_dotlume.cpython-3}
    for dep in python3-numpy "python3 (>= 3.$minor)" "python3 (<< 3.$((minor + 1)))"; do
        [[ ", $depends," == *", $dep,"* ]] || fail "Depends lacks $dep: $depends"
    done
fi

# Debian's Qt loads the Designer plugin and imports the QML module from its own folders, which
# are those of the package.
if grep -qE '/libdotlume_designer\.so$|/Dotlume/qmldir$' "$work/contents.txt"; then
    expect "$(qtpaths6 --query QT_INSTALL_PLUGINS | sed 's|^/||')/designer/libdotlume_designer\.so"
    expect "$(qtpaths6 --query QT_INSTALL_QML | sed 's|^/||')/Dotlume/qmldir"
    cmake -S "$here/qt" -B "$work/qt" -G "$generator" -DCMAKE_BUILD_TYPE="$config" \
        -DCMAKE_CXX_COMPILER="${CXX:-c++}" >"$work/qt.log" 2>&1 && cmake --build "$work/qt" >>"$work/qt.log" 2>&1 ||
        { cat "$work/qt.log" >&2; fail "building the Qt loader"; }
    env -u QT_PLUGIN_PATH -u QML_IMPORT_PATH -u QML2_IMPORT_PATH QT_QPA_PLATFORM=offscreen \
        "$work/qt/qt_load" "$root" > "$work/qt_load.txt" 2>&1 || { cat "$work/qt_load.txt" >&2; fail "Debian's Qt and the package"; }
    grep -q '^designer: dotlume::QDotlumeWidget$' "$work/qt_load.txt" || fail "the Designer plugin: $(cat "$work/qt_load.txt")"
    grep -q '^qml: .*QDotlumeItem' "$work/qt_load.txt" || fail "the QML module: $(cat "$work/qt_load.txt")"
fi

cmake -S "$consumer" -B "$work/consumer" -G "$generator" -DCMAKE_BUILD_TYPE="$config" \
    -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_CXX_COMPILER="${CXX:-c++}" "-DCMAKE_CXX_FLAGS=${CXXFLAGS:-}" \
    "-DCMAKE_EXE_LINKER_FLAGS=${LDFLAGS:-}" -DWITH_QT="$with_qt" -DWITH_RENDER="$with_render" >"$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log" >&2; fail "configuring the consumer"; }
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log" >&2; fail "building the consumer"; }
"$work/consumer/consumer" >/dev/null || fail "the consumer"

# Every file of /usr/share/doc/Dotlume that a manual page or --help names is in the package, and
# the renderer's examples run as printed on the packaged samples.
docs=/usr/share/doc/Dotlume
named=$(for page in "$root"/usr/share/man/man1/*; do zcat -f "$page" | sed 's/\\-/-/g'; done
        for tool in "$root"/usr/bin/*; do QT_QPA_PLATFORM=offscreen "$tool" --help; done) ||
    fail "the packaged tools' --help"
for path in $(grep -oE "$docs/[^ ,;)]*[^ ,;).]" <<<"$named" | sort -u); do
    [ -e "$root$path" ] || fail "$path is named, not installed"
done
if [ "$with_render" = 1 ]; then
    while read -r example; do
        (cd "$work" && eval "\"$root/usr/bin/dotlume-render\" ${example//$docs/$root$docs}") 2>"$work/example.err" ||
            fail "dotlume-render $example: $(cat "$work/example.err")"
    done < <("$root/usr/bin/dotlume-render" --help | sed -n 's/^  dotlume-render //p')
fi
echo "$(basename "$deb"): $(wc -l < "$work/contents.txt") entries, $(stat -c %s "$deb") bytes," \
    "$(dpkg-deb -f "$deb" Installed-Size) KiB installed; Debian's Qt loads its plugin and module"
