#!/bin/sh
# Draws the theme backgrounds, the document icons and the bars' buttons into this folder. The
# PNGs are kept in the repository; run this again only after changing a colour or a label here.
# Needs ImageMagick's convert and the DejaVu fonts (fonts-dejavu-core).
set -eu

cd "$(dirname "$0")"

FONT=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
[ -r "$FONT" ] || { echo "missing $FONT (fonts-dejavu-core)" >&2; exit 1; }

# No time stamps or tool names in the files, so drawing again gives the same bytes.
PNG_OPTS="-strip -define png:exclude-chunks=date,time"

# name, top colour, bottom colour: 320 x 480, the phone screen in points.
background() {
    convert -size 320x480 "gradient:$2-$3" $PNG_OPTS "PNG24:$1.png"
}

background BackgroundBlue          '#3f7cc4' '#0e2c57'
background BackgroundDarkBlue      '#22335a' '#060b17'
background BackgroundGreen         '#3a8a3e' '#0c2e0e'
background BackgroundRed           '#b43c3c' '#3e0b0b'
background BackgroundViolet        '#7646a6' '#230f3a'
background BackgroundBlack         '#383838' '#000000'
background BackgroundBlueLight     '#eef6ff' '#b4d4f7'
background BackgroundRedLight      '#fff0f0' '#f4bcbc'
background BackgroundDarkBlueLight '#e9edf6' '#b3bed8'
background BackgroundVioletLight   '#f6effc' '#d4bdeb'
background BackgroundGreenLight    '#eefaee' '#bbe5bb'
background BackgroundWhite         '#ffffff' '#ebebeb'

# name, band colour, label: a 64 x 64 page with a folded corner, a few text lines and a
# coloured band that names the kind of document.
icon() {
    label_size=11
    [ ${#3} -ge 5 ] && label_size=9
    convert -size 64x64 xc:none \
        -fill white -stroke '#8a8a8a' -strokewidth 1.5 \
        -draw 'polygon 11.5,2.5 43.5,2.5 53.5,12.5 53.5,61.5 11.5,61.5' \
        -fill '#d8d8d8' -draw 'polygon 43.5,2.5 43.5,12.5 53.5,12.5' \
        -stroke '#c4c4c4' -strokewidth 2 \
        -draw 'line 17,11 38,11' -draw 'line 17,17 47,17' -draw 'line 17,23 47,23' -draw 'line 17,29 41,29' \
        -stroke none -fill "$2" -draw 'roundrectangle 5,35 58,52 3,3' \
        -font "$FONT" -pointsize "$label_size" -fill white -gravity center \
        -annotate +0+11.5 "$3" \
        $PNG_OPTS "PNG32:$1.png"
}

icon image                  '#1a9aa3' 'IMG'
icon application-x-chm      '#00796b' 'CHM'
icon accessories-dictionary '#6d4c41' 'BOOK'
icon pdf_large              '#d32f2f' 'PDF'
icon Audio                  '#8e24aa' 'AUDIO'
icon Video                  '#3949ab' 'VIDEO'
icon text-plain             '#607d8b' 'TXT'
icon doc_large              '#1e63c4' 'DOC'
icon text-html              '#ef6c00' 'HTML'
icon text-x-java            '#8d5524' 'JAVA'
icon text-css               '#0277bd' 'CSS'
icon text-xml               '#558b2f' 'XML'
icon text-x-csrc            '#283593' 'C'
icon text-x-c++src          '#4527a0' 'C++'
icon text-x-msrc            '#00695c' 'M'
icon text-x-c++hdr          '#6a1b9a' 'H'
icon spread_large           '#2e7d32' 'XLS'
icon pres_large             '#e64a19' 'PPT'
icon zip                    '#f9a825' 'ZIP'
icon cbz                    '#f57f17' 'CBZ'
icon rar                    '#ad1457' 'RAR'
icon cbr                    '#c2185b' 'CBR'
icon generic_large          '#757575' 'FILE'

# The list's own pictures.

# A check box: an empty rounded square, and the same with a tick. The list's rows use it at
# 30 x 30; the remote browsers' rows and the "Check All" and "Uncheck All" menu rows at 32 x 32.
checkbox() { # <name> <size> ticked|empty
    scale=$(awk "BEGIN { print $2 / 30 }")
    if [ "$3" = ticked ]; then
        convert -size "$2x$2" xc:none \
            -fill '#2e8b3e' -stroke '#1d5e28' -strokewidth 2 -draw "scale $scale,$scale roundrectangle 4,4 25,25 4,4" \
            -fill none -stroke white -strokewidth 3.5 \
            -draw "scale $scale,$scale stroke-linecap round stroke-linejoin round polyline 9,15.5 13.5,20 21,10" \
            $PNG_OPTS "PNG32:$1.png"
    else
        convert -size "$2x$2" xc:none \
            -fill white -stroke '#7a7a7a' -strokewidth 2 -draw "scale $scale,$scale roundrectangle 4,4 25,25 4,4" \
            $PNG_OPTS "PNG32:$1.png"
    fi
}
checkbox unchecked 30 empty
checkbox checked 30 ticked
checkbox uncheckAll 32 empty
checkbox checkAll 32 ticked

# The chevron at the end of a folder row, 12 x 18.
convert -size 12x18 xc:none \
    -fill none -stroke '#8c8c8c' -strokewidth 3 \
    -draw 'stroke-linecap round stroke-linejoin round polyline 3,2.5 9,9 3,15.5' \
    $PNG_OPTS "PNG32:myAccessory.png"

# Back to the level above, 32 x 32: an arrow pointing left in a blue disc.
convert -size 32x32 xc:none \
    -fill '#2f6fc4' -stroke '#1c4a8a' -strokewidth 1 -draw 'circle 16,16 16,1.5' \
    -fill white -stroke none -draw 'polygon 7,16 15,8 15,12.5 24,12.5 24,19.5 15,19.5 15,24' \
    $PNG_OPTS "PNG32:Back.png"

# The media library, 32 x 32: a white play triangle on a violet disc.
convert -size 32x32 xc:none \
    -fill '#8e24aa' -stroke '#5c1570' -strokewidth 1 -draw 'circle 16,16 16,1.5' \
    -fill white -stroke none -draw 'polygon 11,9 11,23 23,16' \
    $PNG_OPTS "PNG32:playSel.png"

# A folder of 64 x 64: a tab and a body, the front a shade lighter.
convert -size 64x64 xc:none \
    -fill '#d89a1e' -stroke '#9c6b0c' -strokewidth 1.5 \
    -draw 'path "M 4.5,14.5 L 4.5,10.5 Q 4.5,7.5 7.5,7.5 L 22.5,7.5 L 27.5,13.5 L 56.5,13.5 Q 59.5,13.5 59.5,16.5 L 59.5,53.5 Q 59.5,56.5 56.5,56.5 L 7.5,56.5 Q 4.5,56.5 4.5,53.5 Z"' \
    -fill '#f4bf4f' -draw 'roundrectangle 4.5,20.5 59.5,56.5 3,3' \
    -stroke '#fbe2a8' -strokewidth 1 -draw 'line 7,23.5 57,23.5' \
    $PNG_OPTS "PNG32:folder.png"

# The folders of a service's own kinds: the folder with a white mark on its front, a globe for a
# public folder, a person for a shared one, hills under a sun for pictures.
folderkind() {
    name=$1
    shift
    convert folder.png -fill white -stroke none "$@" $PNG_OPTS "PNG32:$name.png"
}
folderkind folder_public -draw 'circle 32,39 32,30' -fill none -stroke '#f4bf4f' -strokewidth 1.5 \
    -draw 'ellipse 32,39 4,9 0,360' -draw 'line 23,39 41,39'
folderkind folder_user -draw 'circle 32,33 32,28' -draw 'ellipse 32,50 10,8 180,360'
folderkind folder_photos -draw 'polygon 18,51 28,37 34,45 39,40 47,51' -draw 'circle 43,30 43,27'

# The pictured buttons of the bars, white on the button's own colour: 22 x 22 points drawn
# at two pixels a point (the bar shrinks them to the screen's pixels).
bar() {
    convert -size 44x44 xc:none -fill none -stroke white -strokewidth 3.5 "$@"
}

# The points of a quadratic curve from x0,y0 to x1,y1 pulled towards cx,cy, for a polyline:
# this ImageMagick closes an open curved path when it strokes one.
curve() {
    awk -v x0="$1" -v y0="$2" -v cx="$3" -v cy="$4" -v x1="$5" -v y1="$6" 'BEGIN {
        n = 12
        for (i = 0; i <= n; i++) {
            t = i / n; u = 1 - t
            printf "%s%.2f,%.2f", (i ? " " : ""), u*u*x0 + 2*u*t*cx + t*t*x1, u*u*y0 + 2*u*t*cy + t*t*y1
        }
    }'
}

# Action: a box with an arrow leaving it upward to the right.
bar -draw 'stroke-linecap round stroke-linejoin round polyline 19,12 8,12 8,38 34,38 34,27' \
    -strokewidth 4 -draw "stroke-linecap round stroke-linejoin round polyline $(curve 16 31 17 16 30 14)" \
    -stroke none -fill white -draw 'polygon 28,6 40,14 28,22' \
    $PNG_OPTS "PNG32:BarAction.png"

# Reply: a broad arrow turning back to the left.
bar -strokewidth 6 -draw "stroke-linecap round stroke-linejoin round polyline $(curve 18 20 36 20 37 36)" \
    -stroke none -fill white -draw 'polygon 4,20 20,7 20,33' \
    $PNG_OPTS "PNG32:BarReply.png"

# Compose: a page with a pencil writing on it.
bar -draw 'stroke-linecap round stroke-linejoin round polyline 24,8 6,8 6,38 34,38 34,22' \
    -strokewidth 5 -draw 'stroke-linecap round line 21,23 36,8' \
    -stroke none -fill white -draw 'polygon 13,31 15.5,22.5 21.5,28.5' \
    $PNG_OPTS "PNG32:BarCompose.png"

# Search: a magnifying glass.
bar -strokewidth 4 -draw 'circle 18,18 18,6' -strokewidth 6 -draw 'stroke-linecap round line 27,27 38,38' \
    $PNG_OPTS "PNG32:BarSearch.png"

# Bookmarks: an open book.
bar -strokewidth 3 -draw 'stroke-linejoin round polygon 22,12 6,8 6,34 22,38' \
    -draw 'stroke-linejoin round polygon 22,12 38,8 38,34 22,38' \
    $PNG_OPTS "PNG32:BarBookmarks.png"

# Camera: a body with a viewfinder and a lens cut through it.
convert -size 44x44 xc:none -fill white \
    -draw 'roundrectangle 3,13 41,37 4,4' -draw 'roundrectangle 14,8 28,15 2,2' \
    \( -size 44x44 xc:none -fill white -draw 'circle 22,25 22,16' \) -compose DstOut -composite \
    -compose Over -fill white -draw 'circle 22,25 22,20' \
    $PNG_OPTS "PNG32:BarCamera.png"

# The colour picker's matrix, 298 x 257: hue runs left to right over the full circle,
# saturation from full at the top to none at the bottom, at full brightness. Each pixel takes
# the colour of its centre, so the picker's point-to-colour rule holds pixel for pixel.
convert \( -size 298x257 xc:black -fx '(i+0.5)/w' \) \
        \( -size 298x257 xc:black -fx '1-(j+0.5)/h' \) \
        \( -size 298x257 xc:white \) \
    -combine -set colorspace HSB -colorspace sRGB \
    $PNG_OPTS "PNG24:colormap.png"

# The matrix's marker, 24 x 24: a ring with four ticks, dark inside a white edge so that it
# shows on light and dark colours alike.
convert -size 24x24 xc:none \
    -fill none -stroke white -strokewidth 4 -draw 'circle 12,12 12,4' \
    -draw 'line 12,0 12,5' -draw 'line 12,19 12,24' -draw 'line 0,12 5,12' -draw 'line 19,12 24,12' \
    -stroke black -strokewidth 1.5 -draw 'circle 12,12 12,4' \
    -draw 'line 12,0 12,5' -draw 'line 12,19 12,24' -draw 'line 0,12 5,12' -draw 'line 19,12 24,12' \
    $PNG_OPTS "PNG32:crosshair.png"

# The brightness bar's marker, 12 x 48: an upright slot, dark inside a white edge.
convert -size 12x48 xc:none \
    -fill none -stroke white -strokewidth 4 -draw 'roundrectangle 3,3 8,44 3,3' \
    -stroke black -strokewidth 1.5 -draw 'roundrectangle 3,3 8,44 3,3' \
    $PNG_OPTS "PNG32:brightness-marker.png"

# The theme rows' icons, 30 x 30, on a white tile that shows on dark and light themes alike.
tile() {
    convert -size 30x30 xc:none -fill white -stroke '#a0a0a0' -strokewidth 1 \
        -draw 'roundrectangle 0.5,0.5 29.5,29.5 5,5' "$@"
}

# A custom colour: a tipped paint pot pouring a drop.
tile -fill '#f2f2f2' -stroke '#4a4a4a' -strokewidth 2 -draw 'polygon 3,14 13,4 23,14 13,24' \
    -fill '#d33a2c' -stroke '#8e2118' -strokewidth 1.5 -draw 'polygon 3,14 23,14 13,24' \
    -stroke none -draw 'path "M 25,16 Q 28,22 25,25 Q 22,22 25,16 Z"' \
    $PNG_OPTS "PNG32:color-fill.png"

# A picture theme with its own text colours: a letter A over a coloured bar.
tile -stroke none -font "$FONT" -pointsize 19 -fill '#3a3a3a' -gravity north -annotate +0+1 'A' \
    -gravity northwest -fill '#d33a2c' -stroke '#8e2118' -strokewidth 1 -draw 'rectangle 5,22 24,26' \
    $PNG_OPTS "PNG32:format-text-color.png"

# The action rows' icons of a document's screen, 32 x 32: a disc in the action's colour with a
# short white label (or a sign, at the size given). Services are named by their initials, never
# drawn as their marks.
rowicon() {
    label_size=12
    [ ${#3} -ge 3 ] && label_size=9
    [ ${#3} -ge 4 ] && label_size=7.5
    # A sign rather than letters may ask for its own size.
    [ $# -ge 4 ] && label_size=$4
    convert -size 32x32 xc:none \
        -fill "$2" -stroke '#00000055' -strokewidth 1 -draw 'circle 16,16 16,1.5' \
        -font "$FONT" -pointsize "$label_size" -fill white -stroke none -gravity center \
        -annotate +0+0 "$3" \
        $PNG_OPTS "PNG32:$1.png"
}

rowicon Preview          '#1976d2' 'VIEW'
rowicon EditDoc          '#5d4037' 'EDIT'
rowicon printer          '#455a64' 'PRN'
rowicon uploadOCR        '#00838f' 'OCR'
rowicon ToPdf            '#c62828' 'PDF'
rowicon ToPdfLands       '#ad1457' 'PDF'
rowicon MoveToFolder     '#ef8f00' 'MOVE'
rowicon colorsEdit       '#6a1b9a' 'CROP'
rowicon Duplicate        '#2e7d32' 'DUP'
rowicon Clipboard        '#795548' 'COPY'
rowicon PhotoLib         '#0097a7' 'PHO'
rowicon trash_can        '#b71c1c' 'DEL'
rowicon removeFolder     '#6d0f0f' 'RM'
rowicon emailDoc         '#1565c0' '@'
rowicon textToSpeech     '#7b1fa2' 'TTS'
rowicon uploadtranslate  '#00695c' 'TR'
rowicon GDocs            '#1e88e5' 'GD'
rowicon Picasa           '#8e24aa' 'PI'
rowicon webdav_drive     '#546e7a' 'DAV'
rowicon dropbox          '#1565c0' 'DB'
rowicon 4Shared          '#0277bd' '4S'
rowicon FTP              '#37474f' 'FTP'
rowicon SFTP             '#263238' 'SFTP'
rowicon box_net          '#0061d5' 'BOX'
rowicon icloud           '#42a5f5' 'IC'
rowicon SwissDisk        '#d32f2f' 'SD'
rowicon mydisk           '#558b2f' 'MYD'
rowicon iDisk            '#607d8b' 'DAV'
rowicon flickr           '#e91e63' 'FL'
rowicon Bluetooth        '#1e88e5' 'BT'

# The Actions screen's own rows: new documents, the selection, the lock, the themes and the
# flash cards.
rowicon microphone       '#d84315' 'MIC'
rowicon MergeMp3         '#8e24aa' 'JOIN'
rowicon LockApp          '#37474f' 'LOCK'
rowicon Themes           '#f57c00' 'THM'
rowicon flashcard        '#00897b' 'CARD'

# The services hub's web pages and downloads, and the chooser's own myDrive row.
rowicon browser          '#0288d1' 'WWW'
rowicon gtasks           '#43a047' 'TASK'
rowicon Dictionary       '#6d4c41' 'DIC'
rowicon Translate        '#00695c' 'TR'
rowicon GMail            '#c62828' 'MAIL'
rowicon download         '#2e7d32' 'GET'
rowicon mydrive          '#ef6c00' 'MYD'

# The remote browsers' own rows: a new folder on the server, and sending here (also the mark a
# folder row carries in upload mode).
rowicon NewFolder        '#f9a825' 'NEW'
rowicon system-log-out   '#37474f' 'OUT'
rowicon upload           '#1565c0' 'PUT'

# A photo's rows of its sets: a new set made with it, into a set, out of one.
rowicon AddToAlbum       '#2e7d32' 'SET'
rowicon MoveToAlbum      '#ef8f00' 'IN'
rowicon RemoveFromAlbum  '#6d0f0f' 'OUT'

# The encoding pickers' rows: an encoding, and the font row of the previewer's picker.
rowicon encoding         '#00897b' 'ABC'
rowicon preferences-font '#6d4c41' 'Aa'

# The reading screens' rotation lock: a padlock shut, and one whose shackle stands open.
bar -draw 'line 14,21 14,14' -draw 'arc 14,6 30,22 180,360' -draw 'line 30,14 30,21' \
    -stroke none -fill white -draw 'roundrectangle 8,20 36,40 3,3' \
    $PNG_OPTS "PNG32:lock22.png"
bar -draw 'line 14,21 14,11' -draw 'arc 14,3 30,19 180,360' -draw 'line 30,11 30,13' \
    -stroke none -fill white -draw 'roundrectangle 8,20 36,40 3,3' \
    $PNG_OPTS "PNG32:unlock22.png"

# Translate: a globe of meridians and a parallel.
bar -draw 'circle 22,22 22,5' -draw 'ellipse 22,22 7,17 0,360' -draw 'line 5,22 39,22' \
    -strokewidth 2.5 -draw 'line 8,13 36,13' -draw 'line 8,31 36,31' \
    $PNG_OPTS "PNG32:BarTranslate.png"

# The image editor's action rows, in the same discs: saves, turns and flips, then the effects.
rowicon Save              '#1565c0' 'SAVE'
rowicon CropAndSave       '#2e7d32' 'CROP'
rowicon GreyScale         '#616161' 'GREY'
rowicon EnhanceGrayScale  '#263238' 'GR+'
rowicon RotateLeft        '#0277bd' '↺' 22
rowicon RotateRight       '#01579b' '↻' 22
rowicon FlipHorz          '#00838f' '↔' 22
rowicon FlipVert          '#006064' '↕' 22
rowicon distortIcon       '#6a1b9a' 'DIST'
rowicon AddNoise          '#8d6e63' 'NS+'
rowicon ReduceNoise       '#4e342e' 'NS−'
rowicon Normalize         '#00897b' 'NORM'
rowicon Emboss            '#78909c' 'EMB'
rowicon Negate            '#212121' 'NEG'
rowicon Sketch            '#5d4037' 'SKT'
rowicon equalize          '#43a047' 'EQ'
rowicon MotionBlur        '#3949ab' 'BLUR'
rowicon Edge              '#c62828' 'EDGE'
rowicon OilPaint          '#ef6c00' 'OIL'
rowicon Spread            '#ad1457' 'SPRD'
rowicon Monochrome        '#000000' 'MONO'
rowicon adaptiveThreshold '#37474f' 'THR'
rowicon EnhanceColor      '#d81b60' 'COL+'
rowicon AutoGamma         '#f9a825' 'γ' 18
rowicon AutoLevel         '#7cb342' 'LVL'
rowicon ResizeIcon        '#5e35b1' 'SIZE'

# The selection's corner handles, 40 x 40 points at two pixels a point: an L whose corner sits
# at the picture's centre, white (amber while pressed) edged in dark so that it shows on any
# picture, over a faint tint of the selection's side. Drawn for the top-left corner and turned
# for the others.
corner() { # <name> <colour> <turn>
    convert -size 80x80 xc:none \
        -fill '#ffffff38' -stroke none -draw 'rectangle 40,40 70,70' \
        -fill none -stroke '#000000a0' -strokewidth 11 \
        -draw 'stroke-linecap round stroke-linejoin round polyline 40,72 40,40 72,40' \
        -stroke "$2" -strokewidth 6 \
        -draw 'stroke-linecap round stroke-linejoin round polyline 40,72 40,40 72,40' \
        -rotate "$3" $PNG_OPTS "PNG32:$1.png"
}
corner cropLeft            white     0
corner cropUpRight         white     90
corner cropRight           white     180
corner cropDownLeft        white     270
corner cropLeftPressed     '#ffb300' 0
corner cropUpRightPressed  '#ffb300' 90
corner cropRightPressed    '#ffb300' 180
corner cropDownLeftPressed '#ffb300' 270

# The free selection's handle, the same size: a ring with a cross through its centre over a
# faint disc, white (amber while pressed) edged in dark.
target() { # <name> <colour>
    convert -size 80x80 xc:none \
        -fill '#ffffff38' -stroke none -draw 'circle 40,40 40,16' \
        -fill none -stroke '#000000a0' -strokewidth 8 -draw 'circle 40,40 40,16' \
        -draw 'line 40,6 40,74' -draw 'line 6,40 74,40' \
        -stroke "$2" -strokewidth 4 -draw 'circle 40,40 40,16' \
        -draw 'line 40,8 40,72' -draw 'line 8,40 72,40' \
        $PNG_OPTS "PNG32:$1.png"
}
target CropTarget        white
target CropTargetPressed '#ffb300'

# The editor's toggle of the selection's shape shows the shape it switches to: a trapezoid, or
# a rectangle.
bar -draw 'stroke-linejoin round polygon 14,10 30,10 40,34 4,34' $PNG_OPTS "PNG32:selTrapecia.png"
bar -draw 'stroke-linejoin round polygon 5,10 39,10 39,34 5,34' $PNG_OPTS "PNG32:selRectangle.png"
