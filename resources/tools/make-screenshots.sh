#!/usr/bin/env bash
# Takes the screenshots the help pages show from the real program under a virtual display
# (1440x900) and writes resources/html/shou1.jpg, shou2.jpg, zhi1.jpg and zhi2.jpg.
# The teaching pictures teach_clicks.jpg and teach_grid.jpg are the marked screenshots that
# the end-to-end test test_teach_positions leaves in $KELMORA_TEST_ARTIFACTS/scale1
# (teachclicks.png; teachgrid.png cut to its left 1000 pixels), shrunk to 900 pixels wide.
# Usage: resources/tools/make-screenshots.sh [BUILD_DIR]   (default: build)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$here/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
font=$(fc-match -f '%{file}' 'WenQuanYi Zen Hei')
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The local shop: both tabs show a category's list page; the manual tab opens its first item,
# the random tab shows the list scrolled to its item grid.
"$build/bin/shop-sim" --port 0 > "$work/shop.url" &
shop=$!
trap 'kill $shop 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 50); do [ -s "$work/shop.url" ] && break; sleep 0.1; done
base=$(sed -n '1s|/list.htm$||p' "$work/shop.url")
[ -n "$base" ] || { echo "make-screenshots: the shop simulator did not start" >&2; exit 1; }

# A program folder of its own, with the random tab shown.
mkdir -p "$work/program" "$work/home/appdata" "$work/home/runtime"
chmod 700 "$work/home/runtime"
cp "$build/bin/kelmora" "$build/bin/cxauto.xdv" "$work/program/"
sed -i 's/^showzhi=.*/showzhi=1/' "$work/program/cxauto.xdv"
port=${base##*:}
cat > "$work/shop.ini" <<INI
lurl=$base/list.htm?o_cat_id=1601&page=1
shouurl=$base/list.htm?o_cat_id=1601&page=1
taobaohost=127.0.0.1:$port
tmallhost=localhost:$port
INI
sed -i "/^\[main\]/r $work/shop.ini" "$work/program/cxauto.xdv"
printf '\n[postion1440900]\nzhi_scrolly=400\n' >> "$work/program/cxauto.xdv"

cat > "$work/shoot.sh" <<SHOOT
set -eu
export HOME=$work/home XDG_RUNTIME_DIR=$work/home/runtime APPDATA=$work/home/appdata
export XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config
cd $work/program && ./kelmora & pid=\$!
for _ in \$(seq 100); do xdotool search --onlyvisible --name '^KelmoraV5.4.2\$' >/dev/null 2>&1 && break; sleep 0.2; done
sleep 4
# The first item of the list opens in the manual tab and its answer is found.
xdotool mousemove 431 700 click 1; sleep 3
# The pointer on the item's free-apply button, whose place the toolbar then shows.
xdotool mousemove 691 561; sleep 1.2
import -window root $work/manual.png
xdotool mousemove 700 125 click 1; sleep 3
# The pointer in the middle of the first item of the grid.
xdotool mousemove 430 344; sleep 1.2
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
# The list grid on the random tab: start point, width and height, marked on the shop's items.
convert "$work/random.png" -crop 980x560+0+160 +repage \
    -fill '#d62020' -stroke none -draw 'circle 430,184 430,192' -draw 'circle 810,184 810,192' \
    -draw 'circle 430,341 430,349' \
    -stroke '#d62020' -strokewidth 3 -draw 'line 440,184 800,184' -draw 'line 430,194 430,331' \
    -stroke none $(label) -annotate +262+100 '第一个商品图片中间 (X, Y)' \
    -annotate +600+174 '宽度' -annotate +440+270 '高度' -resize 900x \
    "${jpg[@]}" "$here/html/zhi2.jpg"
echo "screenshots written to $here/html"
