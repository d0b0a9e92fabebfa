#!/usr/bin/env bash
# oxa print keeps its memory bound whatever the page count: a 100-page A4 job at 600 dpi peaks
# at most at 64 MiB, a job at 1200 dpi at most at 128 MiB (peak resident size, /usr/bin/time).
# The PDF is written here: pages of black-and-white vector art, of grays with a scaled image and
# of colour with a scaled image, in turn, so that every way of rendering a page takes part.
#   memory_bound.sh OXA
set -euo pipefail

oxa=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# An image of w x h samples of n bytes, in hexadecimal (the PDF's ASCIIHex filter).
hex_image() {
    awk -v w="$1" -v h="$2" -v n="$3" 'BEGIN {
        for (y = 0; y < h; y++) { line = ""
            for (x = 0; x < w; x++) for (c = 0; c < n; c++)
                line = line sprintf("%02x", (x * 7 + y * 5 + c * 80) % 256)
            print line }
        print ">" }'
}

# Rows of bars like lines of text, black on white.
text_like() {
    awk 'BEGIN { for (y = 780; y > 60; y -= 14) for (x = 50; x < 540; x += 40)
        printf "%d %d %d 9 re\n", x, y, 20 + (x * y) % 17; print "f" }'
}

# write_pdf FILE PAGES: page i is black and white, gray or colour as i mod 3 says.
write_pdf() {
    local file=$1 pages=$2 i kind
    local -a offsets
    object() { # number, body
        offsets[$1]=$(stat -c %s "$file")
        printf '%d 0 obj\n%s\nendobj\n' "$1" "$2" >>"$file"
    }
    stream() { # number, dictionary entries, data
        object "$1" "<< $2 /Length ${#3} >>
stream
$3
endstream"
    }
    printf '%%PDF-1.4\n' >"$file"
    local kids=""
    for ((i = 0; i < pages; i++)); do kids+="$((10 + 2 * i)) 0 R "; done
    object 1 "<< /Type /Catalog /Pages 2 0 R >>"
    object 2 "<< /Type /Pages /Kids [$kids] /Count $pages >>"
    stream 3 "/Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceGray /BitsPerComponent 8 /Interpolate true /Filter /ASCIIHexDecode" "$(hex_image 64 48 1)"
    stream 4 "/Type /XObject /Subtype /Image /Width 64 /Height 48 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /ASCIIHexDecode" "$(hex_image 64 48 3)"
    local bars
    bars=$(text_like)
    for ((i = 0; i < pages; i++)); do
        case $((i % 3)) in
        0) kind="0 g $bars" ;;
        1) kind="0.4 g 50 700 300 60 re f q 120 0 0 90 50 300 cm /Gray Do Q 0 g 50 100 400 20 re f" ;;
        2) kind="1 0 0 rg 50 700 300 60 re f q 120 0 0 90 50 300 cm /Rgb Do Q 0 0 1 rg 50 100 400 20 re f" ;;
        esac
        object $((10 + 2 * i)) "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /XObject << /Gray 3 0 R /Rgb 4 0 R >> >> /Contents $((11 + 2 * i)) 0 R >>"
        stream $((11 + 2 * i)) "" "$kind"
    done
    local xref count=$((11 + 2 * pages)) n
    xref=$(stat -c %s "$file")
    {
        printf 'xref\n0 %d\n0000000000 65535 f \n' "$count"
        for ((n = 1; n < count; n++)); do
            if [ -n "${offsets[$n]:-}" ]; then printf '%010d 00000 n \n' "${offsets[$n]}"
            else printf '0000000000 65535 f \n'; fi
        done
        printf 'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' "$count" "$xref"
    } >>"$file"
}

# check PAGES DPI BUDGET_KIB
check() {
    local pages=$1 dpi=$2 budget=$3 peak
    write_pdf "$work/doc.pdf" "$pages"
    /usr/bin/time -f '%M' -o "$work/peak" "$oxa" print "$work/doc.pdf" --paper a4 \
        --resolution "$dpi" -o "$work/job.prn" 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    grep -q "^oxa: $pages pages, $pages sides" "$work/err" || { cat "$work/err" >&2; exit 1; }
    peak=$(tail -n 1 "$work/peak")
    echo "$pages pages at $dpi dpi: peak $peak KiB (budget $budget KiB)"
    [ "$peak" -le "$budget" ] || { echo "over the memory budget" >&2; exit 1; }
}

check 100 600 $((64 * 1024))
check 3 1200 $((128 * 1024))
