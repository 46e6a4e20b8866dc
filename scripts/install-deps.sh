#!/usr/bin/env bash
# Installs the Debian packages the build needs, and only those that dpkg
# reports as absent.  Extra package names on the command line are added to the
# list (the fuzz build asks for clang this way).
set -euo pipefail

packages=(
    build-essential cmake pkg-config clang-format
    ccache # keeps compiled objects between builds and checkouts
    qt6-base-dev libgl-dev
    zlib1g-dev libshp-dev
    libdeflate-dev # whole-buffer inflate of the stored shapes, twice as fast as zlib's
    shapelib # dbfdump: the reference the dBase import is tested against
    poppler-utils # pdftotext: the independent reader the PDF output is tested against
    libgdal-dev # the geographic export writes through GDAL/OGR
    gdal-bin # ogrinfo and ogr2ogr: the readers the geographic export is tested against
    libgeos-dev # GEOS validity that accepts shapefile rings touching themselves to form a hole
    libgtest-dev libgmock-dev libbenchmark-dev libsqlite3-dev
    fonts-dejavu-core fonts-liberation
    qt6-translations-l10n
    qt6-svg-dev # SVG drawings of the map and the chart
    librsvg2-bin # rsvg-convert: the independent reader the SVG output is tested against
    chromium chromium-driver # the headless browser the web page is tested in
    python3-selenium # drives that browser from the web page tests
    python3-pil # reads the browser's screenshots and the map's pictures in those tests
)
packages+=("$@")

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
