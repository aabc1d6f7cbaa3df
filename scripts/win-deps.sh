#!/usr/bin/env bash
# Builds Qt and the libraries the app needs for 64-bit Windows with MinGW-w64, once, into a cache
# outside the work tree. The cache folder is named by a key over the versions, the archives'
# checksums, our patches and this recipe, so a change to any of them builds a fresh cache.
#
#   scripts/win-deps.sh            build what is missing (idempotent; resumes after an abort)
#   scripts/win-deps.sh --prefix   print the install prefix for the current key and exit
#   scripts/win-deps.sh --check    exit 0 if the cache for the current key is complete
#
# CORVANE_WIN_CACHE  parent folder of the keyed caches (default ~/.cache/corvane-win)
# CORVANE_WIN_JOBS   parallel jobs (default 4: the machine is shared; CI may pass $(nproc))
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tp="$root/third_party"
jobs="${CORVANE_WIN_JOBS:-4}"
toolchain="$root/cmake/mingw-w64.cmake"
# Bump when the configure options below change in a way that changes the result.
recipe=1

key_input() {
  echo "recipe $recipe"
  grep -v '^#' "$tp/debian-sources"
  cat "$tp/SHA256SUMS"
  (cd "$tp/patches" && sha256sum -- *.patch)
  x86_64-w64-mingw32-g++-posix -dumpfullversion
  sha256sum <"$toolchain"
}
key="$(key_input | sha256sum | cut -c1-16)"
cache="${CORVANE_WIN_CACHE:-$HOME/.cache/corvane-win}/$key"
prefix="$cache/prefix"

case "${1:-}" in
  --prefix) echo "$prefix"; exit 0 ;;
  --check) [[ -f "$cache/complete" ]]; exit $? ;;
  "") ;;
  *) echo "usage: $0 [--prefix|--check]" >&2; exit 2 ;;
esac

if [[ -f "$cache/complete" ]]; then
  echo "Windows libraries ready in $prefix"
  exit 0
fi

for tool in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-gcc-posix cmake ninja apt-get; do
  command -v "$tool" >/dev/null || { echo "win-deps: $tool not found" >&2; exit 1; }
done
host_qt_cmake="$(dirname "$(find /usr/lib -path '*/cmake/Qt6/Qt6Config.cmake' -print -quit)")"
[[ -n "$host_qt_cmake" && "$host_qt_cmake" != . ]] || { echo "win-deps: host Qt 6 CMake packages not found" >&2; exit 1; }
host_qt_cmake="$(dirname "$host_qt_cmake")"

mkdir -p "$cache"
exec 9>"$cache/lock"
flock 9
# The installed Qt chain-loads this toolchain file; the cache keeps its own copy so that it
# does not depend on the work tree it was built from.
cp "$toolchain" "$cache/toolchain.cmake"
toolchain="$cache/toolchain.cmake"
src="$cache/src"
build="$cache/build"
mkdir -p "$src" "$build" "$prefix"
stamp() { touch "$cache/stamp-$1"; }
done_() { [[ -f "$cache/stamp-$1" ]]; }
step() { echo "== $(date -u +%H:%M:%S) $*"; }

# --- sources -----------------------------------------------------------------------------------
# Debian's own source packages, fetched with a private apt state so the system's lists stay as
# they are; the orig tarballs are checked against the pinned checksums.
fetch_debian_sources() {
  local apt="$cache/apt"
  mkdir -p "$apt/parts" "$apt/lists/partial" "$apt/cache/archives/partial" "$src/debian"
  local uri
  uri="$(grep -h -m1 -E '^URIs: .*debian/?$' /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '{print $2}')"
  uri="${uri:-http://deb.debian.org/debian}"
  cat >"$apt/parts/src.sources" <<EOF
Types: deb-src
URIs: $uri
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
  local opts=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt/parts"
    -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache" -o APT::Sandbox::User=root)
  apt-get "${opts[@]}" -qq update
  local pkg ver sum specs=()
  while read -r pkg ver sum; do specs+=("$pkg=$ver"); done < <(grep -v '^#' "$tp/debian-sources")
  (cd "$src/debian" && apt-get "${opts[@]}" -qq source --download-only "${specs[@]}")
  while read -r pkg ver sum; do
    local orig
    orig="$(ls "$src/debian/${pkg}_${ver%-*}.orig.tar."*)"
    echo "$sum  $orig" | sha256sum -c --quiet
  done < <(grep -v '^#' "$tp/debian-sources")
}
if ! done_ sources; then
  step "fetching Debian source packages"
  fetch_debian_sources
  (cd "$tp" && sha256sum -c --quiet SHA256SUMS)
  stamp sources
fi
unpack() { # archive -> folder under $src named by its top folder
  local top
  top="$(tar tf "$1" | head -1 | cut -d/ -f1)"
  rm -rf "${src:?}/$top"
  tar xf "$1" -C "$src"
  echo "$src/$top"
}

# --- Qt base -----------------------------------------------------------------------------------
if ! done_ qtbase; then
  step "unpacking qtbase"
  qtsrc="$(unpack "$src"/debian/qt6-base_*.orig.tar.xz)"
  for p in "$tp"/patches/qtbase-*.patch; do patch -d "$qtsrc" -p1 --quiet <"$p"; done
  rm -rf "$build/qtbase" && mkdir -p "$build/qtbase"
  step "configuring qtbase"
  (cd "$build/qtbase" && "$qtsrc/configure" -prefix "$prefix" -release -opensource -confirm-license \
    -xplatform win32-g++ -device-option CROSS_COMPILE=x86_64-w64-mingw32- \
    -qt-host-path /usr -nomake tests -nomake examples \
    -schannel -no-openssl -no-dbus -no-icu -no-feature-direct2d -no-feature-sql \
    -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-harfbuzz -qt-freetype \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR="$host_qt_cmake" \
    -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF) >"$build/qtbase-configure.log" 2>&1 ||
    { tail -40 "$build/qtbase-configure.log"; exit 1; }
  step "building qtbase with $jobs jobs"
  cmake --build "$build/qtbase" -j "$jobs" >"$build/qtbase-build.log" 2>&1 ||
    { grep -m20 -B2 -A10 'error' "$build/qtbase-build.log" | head -80; exit 1; }
  cmake --install "$build/qtbase" >/dev/null
  # Later builds against this Qt chain-load the cache's copy of the toolchain file.
  sed -i "s#\"[^\"]*/mingw-w64.cmake\"#\"$toolchain\"#" "$prefix/lib/cmake/Qt6/qt.toolchain.cmake"
  rm -rf "$build/qtbase" "$qtsrc"
  stamp qtbase
fi

qtcmake="$prefix/bin/qt-cmake"
cmake_lib() { # name source-dir extra-cmake-args...
  local name="$1" dir="$2"
  shift 2
  rm -rf "$build/$name"
  "$qtcmake" -S "$dir" -B "$build/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_TESTING=OFF "$@" >"$build/$name.log" 2>&1 &&
    cmake --build "$build/$name" -j "$jobs" >>"$build/$name.log" 2>&1 &&
    cmake --install "$build/$name" >>"$build/$name.log" 2>&1 ||
    { tail -40 "$build/$name.log"; exit 1; }
  rm -rf "$build/$name" "$dir"
}

for mod in qtsvg qtwebsockets; do
  if ! done_ "$mod"; then
    step "building $mod"
    dir="$(unpack "$tp/$mod-6.4.2.tar.xz")"
    cmake_lib "$mod" "$dir" -DQT_BUILD_TESTS=OFF -DQT_BUILD_EXAMPLES=OFF
    stamp "$mod"
  fi
done

if ! done_ qcoro; then
  # Static: QCoro's shared build does not export its nested awaiter classes on Windows.
  step "building QCoro (static)"
  dir="$(unpack "$tp/qcoro-0.8.0.tar.xz")"
  cmake_lib qcoro "$dir" -DBUILD_SHARED_LIBS=OFF -DUSE_QT_VERSION=6 -DQCORO_BUILD_EXAMPLES=OFF \
    -DQCORO_WITH_QML=OFF -DQCORO_WITH_QUICK=OFF -DQCORO_WITH_QTDBUS=OFF -DQCORO_WITH_QTQUICK=OFF
  stamp qcoro
fi

if ! done_ qtkeychain; then
  step "building qtkeychain"
  dir="$(unpack "$tp/qtkeychain-0.13.2.tar.xz")"
  cmake_lib qtkeychain "$dir" -DBUILD_WITH_QT6=ON -DBUILD_TRANSLATIONS=OFF \
    -DBUILD_TEST_APPLICATION=OFF -DBUILD_SHARED_LIBS=ON
  stamp qtkeychain
fi

if ! done_ nlohmann; then
  step "installing nlohmann-json"
  dir="$(mktemp -d "$src/json.XXXX")"
  tar xf "$src"/debian/nlohmann-json3_*.orig.tar.gz -C "$dir" --strip-components=1
  cmake_lib nlohmann "$dir" -DJSON_BuildTests=OFF -DJSON_Install=ON
  stamp nlohmann
fi

if ! done_ http-parser; then
  step "building http-parser"
  dir="$(mktemp -d "$src/http.XXXX")"
  tar xf "$src"/debian/http-parser_*.orig.tar.gz -C "$dir" --strip-components=1
  x86_64-w64-mingw32-gcc-posix -O2 -c "$dir/http_parser.c" -o "$dir/http_parser.o"
  mkdir -p "$prefix/lib" "$prefix/include"
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libhttp_parser.a" "$dir/http_parser.o"
  cp "$dir/http_parser.h" "$prefix/include/"
  rm -rf "$dir"
  stamp http-parser
fi

rm -rf "$src" "$build"
touch "$cache/complete"
step "Windows libraries ready in $prefix ($(du -sh "$prefix" | cut -f1))"
