#!/bin/sh
# Draws the flags of the language table (flags.plist) and the speech icon of the language
# pickers into flags/. Simple drawings of our own, 36 x 24 points: stripes, crosses and discs.
# The PNGs are kept in the repository; run this again only after changing a drawing here.
# Needs ImageMagick's convert.
set -eu

cd "$(dirname "$0")"
mkdir -p flags

# No time stamps or tool names in the files, so drawing again gives the same bytes.
PNG_OPTS="-strip -define png:exclude-chunks=date,time"
W=36
H=24

# h|v, name, colours...: bands of equal size, top to bottom (h) or left to right (v).
bands() {
    dir=$1; name=$2; shift 2
    n=$#; args=""; i=0
    for c in "$@"; do
        if [ "$dir" = h ]; then
            rect="0,$((H * i / n)) $((W - 1)),$((H * (i + 1) / n - 1))"
        else
            rect="$((W * i / n)),0 $((W * (i + 1) / n - 1)),$((H - 1))"
        fi
        args="$args -fill '$c' -draw 'rectangle $rect'"
        i=$((i + 1))
    done
    eval convert -size ${W}x${H} xc:white $args $PNG_OPTS "PNG24:flags/$name.png"
}
hbands() { bands h "$@"; }
vbands() { bands v "$@"; }

# name, field, cross colour, [inner cross colour]: an off-centre cross.
cross() {
    inner=""
    [ $# -ge 4 ] && inner="-fill '$4' -draw 'rectangle 11,0 14,23' -draw 'rectangle 0,10 35,13'"
    eval convert -size ${W}x${H} "'xc:$2'" -fill "'$3'" -draw "'rectangle 9,0 16,23'" \
        -draw "'rectangle 0,8 35,15'" $inner $PNG_OPTS "PNG24:flags/$1.png"
}

# name, field, disc colour, [radius]: a disc in the middle.
disc() {
    r=${4:-7}
    convert -size ${W}x${H} "xc:$2" -fill "$3" -draw "circle 18,12 $((18 + r)),12" \
        $PNG_OPTS "PNG24:flags/$1.png"
}

hbands Flag-bg   white '#00966e' '#d62612'
hbands Flag-de   black '#dd0000' '#ffce00'
hbands Flag-et   '#0072ce' black white
hbands Flag-hr   '#ff0000' white '#171796'
hbands Flag-hu   '#cd2a3e' white '#436f4d'
hbands Flag-id   '#ce1126' white
hbands Flag-lt   '#fdb913' '#006a44' '#c1272d'
hbands Flag-lv   '#9e3039' '#9e3039' white '#9e3039' '#9e3039'
hbands Flag-nl   '#ae1c28' white '#21468b'
hbands Flag-pl   white '#dc143c'
hbands Flag-ru   white '#0039a6' '#d52b1e'
hbands Flag-sk   white '#0b4ea2' '#ee1c25'
hbands Flag-sr   '#c6363c' '#0c4076' white
hbands Flag-th   '#a51931' white '#2d2a4a' '#2d2a4a' white '#a51931'
hbands Flag-uk   '#0057b7' '#ffd700'
hbands Flag-es   '#aa151b' '#f1bf00' '#f1bf00' '#aa151b'
hbands Flag-hi   '#ff9933' white '#138808'
hbands Flag-el   '#0d5eaf' white '#0d5eaf' white '#0d5eaf' white '#0d5eaf' white '#0d5eaf'
hbands Flag-he   white '#0038b8' white white white '#0038b8' white
hbands Flag-ca   '#fcdd09' '#da121a' '#fcdd09' '#da121a' '#fcdd09' '#da121a' '#fcdd09'
vbands Flag-fr   '#0055a4' white '#ef4135'
vbands Flag-it   '#009246' white '#ce2b37'
vbands Flag-ro   '#002b7f' '#fcd116' '#ce1126'
vbands Flag-pt   '#006600' '#ff0000' '#ff0000'
cross  Flag-da   '#c8102e' white
cross  Flag-fi   white '#002f6c'
cross  Flag-sv   '#006aa7' '#fecc00'
cross  Flag-no   '#ba0c2f' white '#00205b'
# English: a centred cross over diagonals; an off-centre cross would read as a Nordic flag.
convert -size ${W}x${H} xc:'#012169' -stroke white -strokewidth 5 -draw 'line 0,0 35,23' -draw 'line 0,23 35,0' \
    -stroke '#c8102e' -strokewidth 2 -draw 'line 0,0 35,23' -draw 'line 0,23 35,0' -stroke none \
    -fill white -draw 'rectangle 14,0 21,23' -draw 'rectangle 0,8 35,15' \
    -fill '#c8102e' -draw 'rectangle 15,0 20,23' -draw 'rectangle 0,9 35,14' $PNG_OPTS PNG24:flags/Flag-en.png
disc   Flag-ja   white '#bc002d'
disc   Flag-ko   white '#cd2e3a'
disc   Flag-tr   '#e30a17' white 6
disc   Flag-vi   '#da251d' '#ffff00' 5
disc   Flag-zh-CN '#de2910' '#ffde00' 4
disc   Flag-zh-TW '#fe0000' '#000095' 5
disc   Flag-ar   '#007a3d' white 4
convert -size ${W}x${H} xc:white -fill '#d7141a' -draw 'rectangle 0,12 35,23' \
    -fill '#11457e' -draw 'polygon 0,0 17,12 0,23' $PNG_OPTS PNG24:flags/Flag-cs.png

# The speech icon of the source picker's rows: a loudspeaker with two waves, 24 x 24.
convert -size 24x24 xc:none -fill '#505050' -stroke none \
    -draw 'polygon 3,9 7,9 12,4 12,20 7,15 3,15' \
    -fill none -stroke '#505050' -strokewidth 2 \
    -draw 'arc 10,7 18,17 -60,60' -draw 'arc 10,3 22,21 -60,60' \
    $PNG_OPTS PNG32:flags/text-speak.png
