#!/usr/bin/env bash
# Takes the screenshots the help pages show from the real program under a virtual display
# (1440x900) and writes resources/html/shou1.jpg, shou2.jpg, zhi1.jpg and zhi2.jpg.
# Usage: resources/tools/make-screenshots.sh [BUILD_DIR]   (default: build)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
font=$(fc-match -f '%{file}' 'WenQuanYi Zen Hei')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program folder of its own, with the random tab shown.
mkdir -p "$work/program" "$work/home/appdata" "$work/home/runtime"
chmod 700 "$work/home/runtime"
cp "$build/bin/kelmora" "$build/bin/cxauto.xdv" "$work/program/"
sed -i 's/^showzhi=.*/showzhi=1/' "$work/program/cxauto.xdv"

cat > "$work/shoot.sh" <<SHOOT
set -eu
export HOME=$work/home XDG_RUNTIME_DIR=$work/home/runtime APPDATA=$work/home/appdata
export XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
cd $work/program && ./kelmora & pid=\$!
for _ in \$(seq 100); do xdotool search --onlyvisible --name '^KelmoraV5.4.2\$' >/dev/null 2>&1 && break; sleep 0.2; done
sleep 2
xdotool mousemove 897 605; sleep 1.2
import -window root $work/manual.png
xdotool mousemove 700 125 click 1; sleep 0.5
xdotool mousemove 430 279; sleep 1.2
import -window root $work/random.png
kill \$pid
SHOOT
"$root/scripts/with-display" --size 1440x900 bash "$work/shoot.sh"

jpg=(-strip -quality 85 -sampling-factor 4:2:0)
label() { echo "-font $font -pointsize 18 -fill #d62020 -stroke none"; }

# The main window with the manual tab, scaled to fit the help window.
convert "$work/manual.png" -resize 900x "${jpg[@]}" "$here/html/shou1.jpg"
# The toolbar's coordinate line while the pointer rests where the free-apply button is.
convert "$work/manual.png" -crop 900x96+0+0 +repage \
    -fill none -stroke '#d62020' -strokewidth 3 -draw 'rectangle 494,66 690,92' \
    -background white -gravity south -splice 0x40 -gravity northwest \
    $(label) -annotate +300+106 '鼠标放在免费申请按钮上时，红框里显示的就是要填写的坐标' \
    "${jpg[@]}" "$here/html/shou2.jpg"
# The main window with the random tab.
convert "$work/random.png" -resize 900x "${jpg[@]}" "$here/html/zhi1.jpg"
# The list grid on the random tab: start point, width and height.
convert "$work/random.png" -crop 980x560+0+160 +repage \
    -fill '#e8eefc' -stroke '#8aa4e0' -strokewidth 2 \
    -draw 'rectangle 330,40 530,220' -draw 'rectangle 710,40 910,220' \
    -draw 'rectangle 330,300 530,480' -draw 'rectangle 710,300 910,480' \
    -fill '#d62020' -stroke none -draw 'circle 430,119 430,127' -draw 'circle 810,119 810,127' \
    -draw 'circle 430,379 430,387' \
    -stroke '#d62020' -strokewidth 3 -draw 'line 440,119 800,119' -draw 'line 430,129 430,369' \
    -stroke none $(label) -annotate +350+30 '第一个商品图片中间 (X, Y)' \
    -annotate +560+110 '宽度' -annotate +440+260 '高度' -resize 900x \
    "${jpg[@]}" "$here/html/zhi2.jpg"
echo "screenshots written to $here/html"
