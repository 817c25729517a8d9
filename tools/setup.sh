#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the benchmarks need.
# Only what dpkg-query finds missing is installed.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ make pkg-config ccache mold
    libgtest-dev libgmock-dev googletest libbenchmark-dev libomp-dev
    # libraries
    libgsl-dev libtiff-dev libgeotiff-dev libcurl4-openssl-dev
    libpng-dev libjpeg62-turbo-dev libgif-dev
    qt6-base-dev qt6-image-formats-plugins
    # the tool bar's drawn pictures
    libqt6svg6
    # benchmarks: the outside libraries they are timed against
    libfftw3-dev libsegyio-dev libproj-dev
    # outside reference of the miniSEED tests and benchmark
    libmseed-dev
    # tests and GUI runs
    xvfb xauth x11-utils xdotool python3
    # the desktop entry and file types that make install writes, and their check
    desktop-file-utils shared-mime-info
    # the plot font "Times New Roman" is drawn with its metric-compatible serif
    fonts-liberation2
    # the Japanese texts of the dialogs (a Cancel button)
    fonts-ipafont-gothic
    # reference numbers of the tests (tests/tools/*.py)
    python3-numpy python3-scipy python3-shapely python3-sympy python3-statsmodels proj-bin
    # SEG-Y fixtures (tests/tools/segy_fixture.py)
    python3-segyio
    # outside checks of written image files
    imagemagick libtiff-tools pngcheck ghostscript
    # outside readers of the written metafiles (emf2svg-conv, wmf2svg)
    emf2svg libwmf-bin
    # outside references of the map projections, grid files and map overlays
    proj-bin python3-pyproj gdal-bin geotiff-bin libxml2-utils
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if [ "$(id -u)" -eq 0 ]; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
elif command -v sudo >/dev/null 2>&1; then
    sudo apt-get update
    sudo DEBIAN_FRONTEND=noninteractive "${cmd[@]}"
else
    echo "These packages are missing; install them as root:" >&2
    echo "  apt-get update && DEBIAN_FRONTEND=noninteractive ${cmd[*]}" >&2
    exit 1
fi
