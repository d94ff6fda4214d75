#!/usr/bin/env bash
# cpack -G DEB: the package holds the library, the headers, the CMake and pkg-config files, the
# renderer and its manual page; a consumer builds against an extracted copy of it.
#   Deb.sh BUILD_DIR CONSUMER_SOURCE_DIR WORK_DIR VERSION GENERATOR CONFIG WITH_QT WITH_RENDER
# CXX, CXXFLAGS and LDFLAGS: the compiler and flags of the build.
set -euo pipefail
build=$1 consumer=$2 work=$3 version=$4 generator=$5 config=$6 with_qt=$7 with_render=$8
rm -rf "$work" && mkdir -p "$work"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack"; }
debs=("$work"/dotlume_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single .deb in $work"
deb=${debs[0]}
[ "$(dpkg-deb -f "$deb" Package)" = dotlume ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"

dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' > "$work/contents.txt"
expect() { grep -qE "^$1\$" "$work/contents.txt" || fail "the package holds no $1"; }
expect 'usr/lib/(.*/)?libdotlume\.(a|so)'
expect 'usr/lib/(.*/)?libdotlume_platform\.(a|so)'
expect 'usr/include/dotlume/Dotlume/Dotlume\.h'
expect 'usr/include/dotlume/Dotlume/Version\.h'
expect 'usr/lib/(.*/)?cmake/Dotlume/DotlumeConfig\.cmake'
expect 'usr/lib/(.*/)?pkgconfig/dotlume\.pc'
expect 'usr/share/doc/Dotlume/LICENSE'
if [ "$with_render" = 1 ]; then
    expect 'usr/bin/dotlume-render'
    expect 'usr/share/man/man1/dotlume-render\.1(\.gz)?'
    expect 'usr/share/bash-completion/completions/dotlume-render'
fi
! grep -qE '^usr/include/dotlume/(Tools|Main|tests)/' "$work/contents.txt" || fail "internal headers in the package"

root="$work/root"
dpkg-deb -x "$deb" "$root"
cmake -S "$consumer" -B "$work/consumer" -G "$generator" -DCMAKE_BUILD_TYPE="$config" \
    -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_CXX_COMPILER="${CXX:-c++}" "-DCMAKE_CXX_FLAGS=${CXXFLAGS:-}" \
    "-DCMAKE_EXE_LINKER_FLAGS=${LDFLAGS:-}" -DWITH_QT="$with_qt" -DWITH_RENDER="$with_render" >"$work/consumer.log" 2>&1 ||
    { cat "$work/consumer.log" >&2; fail "configuring the consumer"; }
cmake --build "$work/consumer" >>"$work/consumer.log" 2>&1 || { cat "$work/consumer.log" >&2; fail "building the consumer"; }
"$work/consumer/consumer" >/dev/null || fail "the consumer"
if [ "$with_render" = 1 ]; then
    "$root/usr/bin/dotlume-render" --help >/dev/null || fail "the packaged renderer"
fi
echo "$(basename "$deb"): $(wc -l < "$work/contents.txt") entries, a consumer builds against it"
