#!/usr/bin/env bash
# Builds libtiff, lcms2, jbig-kit and libpng for mingw-w64 from Debian's source packages and
# caches them under build/mingw-deps/<triplet>. Nothing third-party is committed; a library
# already in the cache is not built again.
#   usage: tools/build-mingw-deps.sh [x86_64-w64-mingw32|i686-w64-mingw32]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
triplet=${1:-x86_64-w64-mingw32}
root=$PWD/build/mingw-deps
prefix=$root/$triplet
built() { [ -f "$prefix/lib/$1" ]; }
built liblcms2.a && built libtiff.a && built libjbig.a && built libpng.a && exit 0

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
apt_opts=(-o DPkg::Lock::Timeout=900)

# Source packages need a deb-src entry; add one beside the system's own list, for the same
# archive the system's deb entries name.
if ! grep -rqsE '^(Types:.*deb-src|deb-src[[:space:]])' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  entries=$(bash "$repo/tools/deb-src-entries.sh")
  printf '%s\n' "$entries" | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/oxa-deb-src.sources >/dev/null
  "${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update
fi

src=$root/src
mkdir -p "$src" "$prefix"
cd "$src"
for pkg in tiff lcms2 jbigkit libpng1.6; do
  if ! ls -d "$pkg"-*/ >/dev/null 2>&1; then
    apt-get source --download-only "$pkg" >/dev/null
    dpkg-source --no-check -x "$(ls "$pkg"_*.dsc | head -1)" >/dev/null
  fi
done

cc=$triplet-gcc-posix
cxx=$triplet-g++-posix
ar=$triplet-ar
jobs=$(nproc)

# lcms2: autotools, static only.
built liblcms2.a || (cd "$(ls -d lcms2-*/ | head -1)" && rm -rf build-$triplet && mkdir build-$triplet && cd build-$triplet &&
 CC=$cc ../configure --host=$triplet --prefix="$prefix" --disable-shared --enable-static \
   --without-jpeg --without-tiff >/dev/null &&
 make -j"$jobs" -C src >/dev/null && make -C src install >/dev/null && make install-pkgconfigDATA >/dev/null 2>&1 || true;
 mkdir -p "$prefix/include" && cp ../include/lcms2.h ../include/lcms2_plugin.h "$prefix/include/")
test -f "$prefix/lib/liblcms2.a"

# libtiff: CMake, static, zlib from libz-mingw-w64-dev, every optional codec off. Win32 I/O:
# the plug-in hands TIFFFdOpen the handle of a file it created itself.
toolchain=$repo/cmake/mingw-${triplet%%-*}.cmake
built libtiff.a || (cd "$(ls -d tiff-*/ | head -1)" && rm -rf build-$triplet &&
 cmake -S . -B build-$triplet -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
   -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
   -Dcxx=OFF -Djpeg=OFF -Dold-jpeg=OFF -Djbig=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlerc=OFF \
   -Dlibdeflate=OFF -Dpixarlog=OFF -Dzlib=ON -Dwin32-io=ON -Dtiff-tools=OFF -Dtiff-tests=OFF \
   -Dtiff-contrib=OFF -Dtiff-docs=OFF >/dev/null &&
 cmake --build build-$triplet -j"$jobs" >/dev/null && cmake --install build-$triplet >/dev/null)
test -f "$prefix/lib/libtiff.a"

# jbig-kit: three C files, archived by hand.
built libjbig.a || (cd "$(ls -d jbigkit-*/ | head -1)/libjbig" &&
 for f in jbig jbig_ar jbig85; do $cc -O2 -c $f.c -o "$prefix/$f.o"; done &&
 $ar rcs "$prefix/lib/libjbig.a" "$prefix"/jbig.o "$prefix"/jbig_ar.o "$prefix"/jbig85.o &&
 rm -f "$prefix"/*.o && cp jbig.h jbig85.h jbig_ar.h "$prefix/include/")
test -f "$prefix/lib/libjbig.a"

# libpng (the oxa command's PNG input and previews): CMake, static, zlib as above.
built libpng.a || (cd "$(ls -d libpng1.6-*/ | head -1)" && rm -rf build-$triplet &&
 cmake -S . -B build-$triplet -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
   -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
   -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DSKIP_INSTALL_PROGRAMS=ON >/dev/null &&
 cmake --build build-$triplet -j"$jobs" >/dev/null && cmake --install build-$triplet >/dev/null)
test -f "$prefix/lib/libpng.a" || ln -sf "$(ls "$prefix"/lib/libpng16*.a | head -1)" "$prefix/lib/libpng.a"
test -f "$prefix/lib/libpng.a"

echo "mingw dependencies ready in $prefix"
