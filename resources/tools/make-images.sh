#!/usr/bin/env bash
# Draws every picture of the program's resources with ImageMagick. Run it from anywhere;
# it rewrites the files under resources/image, resources/html/qq.gif and the desktop icons
# under packaging/icons. The output carries no time stamps, so running it again gives the
# same bytes.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
img=$here/image
font=$(fc-match -f '%{file}' 'WenQuanYi Zen Hei')
strip=(-define png:exclude-chunks=date,time +set date:create +set date:modify -strip)

# A toolbar picture: a 48x48 rounded tile in the given colour with one white character.
tile() {
    local out=$1 colour=$2 glyph=$3
    convert -size 48x48 xc:none -fill "$colour" -draw 'roundrectangle 2,2 45,45 9,9' \
        -fill 'rgba(255,255,255,0.25)' -draw 'roundrectangle 4,4 43,22 7,7' \
        -font "$font" -pointsize 28 -fill white -gravity center -annotate +0+1 "$glyph" \
        "${strip[@]}" "PNG32:$out"
}
tile "$img/title/explain.png" '#2f8fdc' '说'
tile "$img/title/zixun.png" '#17a589' '询'
tile "$img/title/daili.png" '#8e44ad' '代'
tile "$img/title/set.png" '#e67e22' '设'
tile "$img/title/jiang.png" '#e74c3c' '奖'
tile "$img/title/about.png" '#5d6d7e' '关'
tile "$img/title/gaofun.png" '#2874a6' '多'
tile "$img/title/jilu.png" '#3949ab' '记'

# The program's picture, drawn for each size from its 32x32 measures: 32x32 in the program,
# and the desktop's icon sizes for the installed program.
program_picture() {
    local s=$1 out=$2
    local m1=$((s / 32)) r1=$((7 * s / 32)) m2=$((3 * s / 32)) r2=$((6 * s / 32))
    convert -size "${s}x${s}" xc:none -fill '#779dee' \
        -draw "roundrectangle $m1,$m1 $((s - 1 - m1)),$((s - 1 - m1)) $r1,$r1" \
        -stroke white -strokewidth $((2 * s / 32)) -fill none \
        -draw "roundrectangle $m2,$m2 $((s - 1 - m2)),$((s - 1 - m2)) $r2,$r2" \
        -stroke none -font DejaVu-Sans-Bold -pointsize $((20 * s / 32)) -fill white \
        -gravity center -annotate +0+0 'K' "${strip[@]}" "PNG32:$out"
}
program_picture 32 "$img/soft.png"
for size in 16 24 32 48 64 128 256; do
    program_picture "$size" "$here/../packaging/icons/kelmora-$size.png"
done

# Title bar strips: four pictures side by side (normal, mouse over, pressed, unused).
# Minimise: 33x22 each, 132x22 in all.
convert -size 132x22 xc:none \
    -fill 'rgba(255,255,255,0.25)' -draw 'rectangle 33,0 65,21' \
    -fill 'rgba(0,0,0,0.25)' -draw 'rectangle 66,0 98,21' \
    -fill 'rgba(128,128,128,0.5)' -draw 'rectangle 99,0 131,21' \
    -fill white -draw 'rectangle 11,13 21,14' -draw 'rectangle 44,13 54,14' \
    -draw 'rectangle 77,14 87,15' -fill '#dddddd' -draw 'rectangle 110,13 120,14' \
    "${strip[@]}" "PNG32:$img/sysButton/min_button.png"
# Close: 47x22 each, 188x22 in all.
cross() { echo "line $(($1 - 5)),$(($2 - 5)) $(($1 + 5)),$(($2 + 5)) line $(($1 - 5)),$(($2 + 5)) $(($1 + 5)),$(($2 - 5))"; }
convert -size 188x22 xc:none \
    -fill '#e04343' -draw 'rectangle 47,0 93,21' \
    -fill '#b02020' -draw 'rectangle 94,0 140,21' \
    -fill 'rgba(128,128,128,0.5)' -draw 'rectangle 141,0 187,21' \
    -stroke white -strokewidth 2 -draw "$(cross 23 11)" -draw "$(cross 70 11)" \
    -draw "$(cross 117 12)" -stroke '#dddddd' -draw "$(cross 164 11)" \
    "${strip[@]}" "PNG32:$img/sysButton/close_button.png"

# The prize dialog's two mood faces, 96x96.
face() {
    local out=$1 colour=$2 mouth=$3
    convert -size 96x96 xc:none -fill "$colour" -stroke '#7a5a00' -strokewidth 3 \
        -draw 'circle 48,48 48,4' -fill '#3a2a00' -stroke none \
        -draw 'ellipse 33,38 5,8 0,360' -draw 'ellipse 63,38 5,8 0,360' \
        -fill none -stroke '#3a2a00' -strokewidth 5 -draw "$mouth" \
        "${strip[@]}" "PNG32:$out"
}
face "$img/sysButton/Laugh.png" '#ffd23f' 'arc 26,44 70,76 20,160'
face "$img/sysButton/Sad.png" '#9fc5e8' 'arc 28,62 68,90 200,340'

# Page button icons, 24x24, white on the buttons' green.
convert -size 24x24 xc:none -fill none -stroke white -strokewidth 3 \
    -draw 'circle 10,10 10,3' -draw 'line 15,15 21,21' "${strip[@]}" "PNG32:$img/content/find.png"
convert -size 24x24 xc:none -fill none -stroke white -strokewidth 3 \
    -draw 'polyline 3,12 9,18 21,5' "${strip[@]}" "PNG32:$img/content/answer.png"
convert -size 24x24 xc:none -fill white -stroke none \
    -draw 'polygon 2,12 11,4 11,9 21,9 21,15 11,15 11,20' "${strip[@]}" \
    "PNG32:$img/content/return.png"

# The support chat badge shown beside the QQ number.
convert -size 77x22 xc:'#fafafa' -fill '#1e90ff' -draw 'roundrectangle 0,0 76,21 5,5' \
    -fill white -draw 'circle 11,11 11,4' -fill '#1e90ff' -draw 'circle 11,10 11,7' \
    -font "$font" -pointsize 13 -fill white -gravity west -annotate +22+0 'QQ交谈' \
    +set date:create +set date:modify "$here/html/qq.gif"
