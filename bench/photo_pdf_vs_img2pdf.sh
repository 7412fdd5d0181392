#!/bin/bash
# The PDF of one 12-megapixel JPEG (4000 x 3000) as the photo-library screen makes it, beside
# img2pdf fitting it to a letter page (it embeds the JPEG stream as it is) and beside convert
# with -page Letter. The runs alternate; prints each run's wall time and peak memory, the
# medians and the ratios, then each side's PDF size and page size.
#   bench/photo_pdf_vs_img2pdf.sh [build-dir]   (build photo_pdf first)
set -eu
. "$(dirname "$0")/side_by_side.sh"
build=$(build_folder "${1:-}") || exit 1
need_tools convert img2pdf pdfinfo /usr/bin/time
need_built photo_pdf
echo "measuring $build"

convert -seed 7 -size 4000x3000 plasma:fractal -quality 90 "$work/photo.jpg"
echo "photo: 4000 x 3000, $(stat -c %s "$work/photo.jpg") bytes"
# Debian's ImageMagick policy refuses the coder named PDF; PDFA is the same writer under another
# name, and is what convert is asked for here.
magick_program_limits

echo
alternate "12 MP JPEG to PDF" "ms, peak KiB" ours "wall_ms_and_peak '$build/bench/photo_pdf' '$work/photo.jpg' '$work/ours.pdf'" \
    img2pdf "wall_ms_and_peak img2pdf -S Letter '$work/photo.jpg' -o '$work/img2pdf.pdf'"
img2pdf_ratios=$ratios
echo
alternate "12 MP JPEG to PDF" "ms, peak KiB" ours "wall_ms_and_peak '$build/bench/photo_pdf' '$work/photo.jpg' '$work/ours.pdf'" \
    convert "wall_ms_and_peak convert '$work/photo.jpg' -page Letter 'PDFA:$work/convert.pdf'"
echo
for side in ours img2pdf convert; do
    printf '%-8s %9d bytes  %s\n' "$side" "$(stat -c %s "$work/$side.pdf")" \
        "$(pdfinfo "$work/$side.pdf" | awk -F': *' '/^Page size/ { print $2 }')"
done
echo "ours / img2pdf: time and peak $img2pdf_ratios; ours / convert: $ratios"
