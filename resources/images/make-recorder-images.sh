#!/bin/sh
# Draws the recorder's pictures into this folder: the Record and Pause button faces, the level
# meter's three segment colours and the twelve frames of a turning tape reel. The PNGs are kept
# in the repository; run this again only after changing a colour or a size here.
# Needs ImageMagick's convert.
set -eu

cd "$(dirname "$0")"

PNG_OPTS="-strip -define png:exclude-chunks=date,time"

convert -size 44x44 xc:none -fill '#d3261d' -stroke '#7a1410' -strokewidth 2 -draw 'circle 22,22 22,5' \
    $PNG_OPTS PNG32:record.png
convert -size 44x44 xc:none -fill '#3b3b3b' -stroke '#111111' -strokewidth 1 \
    -draw 'roundrectangle 11,8 19,36 2,2' -draw 'roundrectangle 25,8 33,36 2,2' $PNG_OPTS PNG32:pause.png

# name, light colour, dark colour: one 24 x 12 segment of the meter.
segment() {
    convert -size 24x12 "gradient:$2-$3" \
        \( -size 24x12 xc:none -fill white -draw 'roundrectangle 0,0 23,11 3,3' \) \
        -compose CopyOpacity -composite $PNG_OPTS "PNG32:$1.png"
}
segment GreenMeter  '#8ef07a' '#1f8f19'
segment YellowMeter '#fff27a' '#c9a40c'
segment RedMeter    '#ff8a7a' '#b3170c'

# A reel of three spokes turns through a third of a circle in its twelve frames, which then
# repeat seamlessly.
frame=0
for name in 0 1 2 3 4 5 6 7 8 9 A B; do
    angle=$((frame * 10))
    convert -size 100x100 xc:none \
        -fill '#2b2b2b' -stroke '#9a9a9a' -strokewidth 2 -draw 'circle 50,50 50,4' \
        -fill '#b8b8b8' -stroke none -draw 'circle 50,50 50,36' \
        -fill '#2b2b2b' -draw 'circle 50,50 50,44' \
        -fill none -stroke '#d8d8d8' -strokewidth 7 \
        -draw "translate 50,50 rotate $angle line 0,-14 0,-40" \
        -draw "translate 50,50 rotate $((angle + 120)) line 0,-14 0,-40" \
        -draw "translate 50,50 rotate $((angle + 240)) line 0,-14 0,-40" \
        $PNG_OPTS "PNG32:bobina$name.png"
    frame=$((frame + 1))
done
