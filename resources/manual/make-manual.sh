#!/bin/sh
# Writes TessadriveManualv49.pdf from manual.html. The PDF is kept in the repository; run this
# again only after changing the manual's text. Needs g++, pkg-config, the Qt 6 development
# files and the DejaVu fonts, all of them build dependencies already.
set -eu

cd "$(dirname "$0")"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

g++ -std=c++23 -O1 -fPIC make-manual.cpp -o "$work/make-manual" \
    $(pkg-config --cflags --libs Qt6Gui Qt6Core)
QT_QPA_PLATFORM=offscreen "$work/make-manual" manual.html TessadriveManualv49.pdf
