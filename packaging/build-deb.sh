#!/usr/bin/env bash
# Builds the Debian package as Debian's own tools build one: a build folder of its own, the
# compiler and linker flags of dpkg-buildflags with every hardening feature (fortify, stack
# protector, relro, bindnow), no tests, and the binary stripped as dh_strip strips it (the
# package's CMake rules do that part). The package ends up in BUILD_DIR/packages.
#   packaging/build-deb.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 SOURCE_DIR BUILD_DIR" >&2
    exit 2
fi
source_dir=$(cd "$1" && pwd)
mkdir -p "$2"
build_dir=$(cd "$2" && pwd)
for tool in dpkg-buildflags cmake cpack ninja; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed: run scripts/deps.sh test" >&2; exit 1; }
done

# dpkg-buildflags maps the folder it runs in to "." in the debug information.
cd "$source_dir"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# CMake has no CPPFLAGS: the preprocessor's flags go with the compiler's, as debhelper does it.
# C is the Wayland protocols' generated code.
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cflags="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

# CMAKE_BUILD_TYPE=None adds no flags of CMake's own to Debian's.
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=None \
    -DSLATEWICK_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_MODULE_LINKER_FLAGS="$ldflags"
cmake --build "$build_dir" --parallel "${SLATEWICK_PACKAGE_JOBS:-$(nproc)}"
rm -rf "$build_dir/packages"
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$build_dir/packages"
