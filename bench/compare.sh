#!/usr/bin/env bash
# Whole-program comparisons and the plug-in's cost figures, written to bench/RESULTS.md:
#
#   - one A4 side through the plug-in against jbig-kit's T.85 encoder alone, same page and
#     settings, in instructions (callgrind), with the plug-in's peak memory;
#   - dot counting against memcpy, the output buffer and the memory pools (Google Benchmark);
#   - `oxa print` of four 1-bit A4 pages at 600 dpi (text, halftoned photo, the same photo
#     error-diffused, blank) against foo2zjs and against jbig-kit's own T.85 encoder program,
#     and a PDF page through `oxa print` against ghostscript piped into foo2zjs;
#   - documents (ten text pages, a colour page, a photo page, and the twelve together) through
#     `oxa print` against ghostscript piped into foo2zjs, with the peak memory of each, and of
#     `oxa print` at 1200 dpi.
#
# The pages are made here, deterministically: ghostscript renders PostScript that this script
# writes, and the error diffusion uses a fixed seed. Wall-clock times drift between runs on a
# shared machine, so the programs of one comparison run alternately, round after round, and
# the tables give the ratio of their medians; instruction counts (callgrind) are exact and
# repeatable. Needs root (or sudo) to install the Debian packages it lacks.
#
# Usage: bench/compare.sh [--rounds N] [--no-callgrind] [--settings] [--documents] [--output FILE]
#   --settings adds the cost and size of jbig-kit's T.85 options on the text and photo pages
#   (the figures behind the reference host's JBIG settings; some ten minutes more).
#   --documents measures the documents only and replaces their section of the results.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/bench
work=$build/compare
rounds=7
callgrind=1
settings=0
documents_only=0
results=$root/bench/RESULTS.md

while [ $# -gt 0 ]; do
    case $1 in
    --rounds) rounds=$2; shift 2 ;;
    --no-callgrind) callgrind=0; shift ;;
    --settings) settings=1; shift ;;
    --documents) documents_only=1; shift ;;
    --output) results=$2; shift 2 ;;
    *) echo "usage: $0 [--rounds N] [--no-callgrind] [--settings] [--documents] [--output FILE]" >&2; exit 2 ;;
    esac
done

readonly A4="-g4961x7016 -r600"
readonly FOO2ZJS_ARGS="-r600x600 -g4961x7016 -p9"
# The reference host's JBIG settings (host/lib/jbig_service.cpp): 128-row stripes, AT offset up
# to 8, typical prediction on.
readonly T85_ARGS="-s 128 -m 8 -p 8"
readonly PAGES="text halftone diffused blank"

log() { echo "compare: $*" >&2; }

# --- tools --------------------------------------------------------------------------------

install_missing() {
    local missing=()
    command -v gs >/dev/null || missing+=(ghostscript)
    command -v foo2zjs >/dev/null || missing+=(printer-driver-foo2zjs)
    command -v pbmtojbg85 >/dev/null || missing+=(jbigkit-bin)
    command -v pamditherbw >/dev/null || missing+=(netpbm)
    command -v valgrind >/dev/null || missing+=(valgrind)
    [ ${#missing[@]} -eq 0 ] && return
    log "installing ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

build_programs() {
    log "building (preset bench)"
    cmake --preset bench -S "$root" >/dev/null
    local targets=(render oxa_measure oxa)
    [ "$documents_only" = 1 ] || targets+=(oxa_bench oxa_side_cost)
    cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null
}

# --- pages --------------------------------------------------------------------------------

write_postscript() {
    cat >"$work/text.ps" <<'EOF'
%!PS
% Running text in 10-point Times, words drawn from a fixed list by a fixed linear
% congruential sequence, a blank line after every eighth line.
/seed 1 def
/rand { seed 1103515245 mul 12345 add 2147483647 and /seed exch def seed 65536 idiv } def
/words [(the) (printer) (stream) (band) (of) (pixels) (and) (a) (side) (is) (encoded) (with)
        (typical) (prediction) (lines) (page) (job) (document) (halftone) (screen) (gray)
        (contrast) (brightness) (to) (in) (for) (chunk) (length) (output) (buffer) (host)
        (driver) (plug-in) (memory) (pool) (arena) (count) (dots) (set) (value)] def
/Times-Roman findfont 10 scalefont setfont
/left 54 def /right 541 def /top 770 def /bottom 72 def /lead 14 def
/y top def /n 0 def
{ y bottom lt { exit } if
  left y moveto
  { words rand words length mod get
    dup stringwidth pop currentpoint pop add right gt { pop exit } if
    show ( ) show } loop
  /n n 1 add def
  /y y lead sub n 8 mod 0 eq { lead sub } if def } loop
showpage
EOF
    cat >"$work/photo.ps" <<'EOF'
%!PS
% A photo-like picture over the page: 8-bit gray samples at 150 dpi, smooth areas with some
% fine texture, scaled to the device with interpolation. Every sample is a sum of terms of
% its column, its row and its diagonal, taken from tables made once.
/W 1240 def /H 1754 def
/table { % n scale proc -> array
  3 dict begin /p exch def /s exch def array dup length 1 sub 0 1 3 -1 roll
  { dup s mul p 2 index 3 1 roll put } for end } def
/cx W 0.29 { sin 0.25 mul } table def
/fx W 13.0 { sin 0.07 mul } table def
/cy H 0.21 { cos } table def
/fy H 11.0 { sin } table def
/dd W H add 0.7 { sin 0.15 mul 0.33 add } table def
/row W string def
/y 0 def
gsave
18 18 translate 559 806 scale
<< /ImageType 1 /Width W /Height H /BitsPerComponent 8 /Decode [0 1]
   /ImageMatrix [W 0 0 H neg 0 H] /Interpolate true
   /DataSource {
     /cyy cy y get def /fyy fy y get def
     0 1 W 1 sub { /x exch def
       row x
       cx x get cyy mul fx x get fyy mul add dd x y add get add
       1 exch sub 255 mul cvi dup 0 lt { pop 0 } if dup 255 gt { pop 255 } if
       put } for
     /y y 1 add def row } >>
/DeviceGray setcolorspace image
grestore
showpage
EOF
    printf '%%!PS\nshowpage\n' >"$work/blank.ps"
    # The PDF page: the photo in the lower half, text above it.
    {
        echo '%!PS'
        echo '/showpage { } def'
        echo 'gsave 0 0 595 421 rectclip'
        cat "$work/photo.ps"
        echo 'grestore gsave 0 421 595 421 rectclip'
        cat "$work/text.ps"
        echo 'grestore systemdict /showpage get exec'
    } >"$work/mixed.ps"
}

# The documents: ten pages of running text (each from its own word sequence), a colour page
# (shapes, lines and text in colour over a colour gradient image), the photo page, and the
# twelve pages as one document.
write_documents() {
    {
        echo '%!PS'
        for seed in 1 2 3 4 5 6 7 8 9 10; do
            sed "1d;s/^\/seed 1 def/\/seed $seed def/" "$work/text.ps"
        done
    } >"$work/text10.ps"
    cat >"$work/colour.ps" <<'EOF'
%!PS
% A colour page: an RGB gradient image, filled and stroked shapes in colour, coloured text.
/W 300 def /H 200 def /row W 3 mul string def /y 0 def
gsave 54 300 translate 487 325 scale
W H 8 [W 0 0 H neg 0 H]
{ 0 1 W 1 sub { /x exch def
    row x 3 mul x 255 mul W idiv put
    row x 3 mul 1 add y 255 mul H idiv put
    row x 3 mul 2 add 255 x y add 255 mul W H add idiv sub put } for
  /y y 1 add def row } false 3 colorimage
grestore
1 0 0 setrgbcolor 54 660 200 100 rectfill
0 0.5 1 setrgbcolor 300 660 240 100 rectfill
0.2 0.7 0.2 setrgbcolor 6 setlinewidth 54 640 moveto 540 640 lineto stroke
0.6 0 0.6 setrgbcolor /Helvetica-Bold findfont 28 scalefont setfont 54 250 moveto (Colour page) show
0 0 0.5 setrgbcolor /Times-Roman findfont 10 scalefont setfont
/y 230 def
{ y 72 lt { exit } if
  54 y moveto (Dark blue running text over the width of the page, line after line, as a report has it.) show
  /y y 14 sub def } loop
showpage
EOF
    {
        echo '%!PS'
        sed 1d "$work/text10.ps"
        sed 1d "$work/colour.ps"
        sed 1d "$work/photo.ps"
    } >"$work/document.ps"
    local doc
    for doc in text10 colour photo document; do
        gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=a4 \
            -sOutputFile="$work/$doc.pdf" "$work/$doc.ps"
    done
}

gs_render() { # device, input, output
    gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE="$1" $A4 -sOutputFile="$3" "$2"
}

make_pages() {
    mkdir -p "$work"
    write_postscript
    log "making the test pages"
    (
        cd "$work"
        gs_render pbmraw text.ps text.pbm
        gs_render pbmraw photo.ps halftone.pbm
        gs_render pgmraw photo.ps photo.pgm
        pamditherbw -fs -randomseed=1 photo.pgm | pamtopnm >diffused.pbm
        rm -f photo.pgm
        gs_render pbmraw blank.ps blank.pbm
        gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pdfwrite -sPAPERSIZE=a4 -sOutputFile=page.pdf \
            mixed.ps
    )
    write_documents
}

# --- measuring ----------------------------------------------------------------------------

# Runs a command under oxa_measure with its standard output into $1; prints "wall-us cpu-us
# peak-KiB" (processor time: user and system, children waited for included).
measure() {
    local out=$1
    shift
    "$build/oxa_measure" "$work/measure.txt" "$@" >"$out"
    cat "$work/measure.txt"
}

# The PDF reference: ghostscript's 1-bit raster piped into foo2zjs.
gs_to_foo2zjs() {
    measure "$2" sh -c 'gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw $1 -sOutputFile=- "$2" |
        foo2zjs $3' sh "$A4" "$1" "$FOO2ZJS_ARGS"
}

# Both stages of the pipeline run at once, so its peak memory is theirs added.
gs_foo2zjs_peak() {
    local gs_kib foo_kib
    read -r _ _ gs_kib < <(measure "$work/pdf.pbm" gs -q -dSAFER -dBATCH -dNOPAUSE \
        -sDEVICE=pbmraw $A4 -sOutputFile=- "$1")
    read -r _ _ foo_kib < <(measure /dev/null sh -c 'foo2zjs $1 <"$2"' sh "$FOO2ZJS_ARGS" \
        "$work/pdf.pbm")
    rm -f "$work/pdf.pbm"
    echo $((gs_kib + foo_kib))
}

# Instructions of a whole program run (callgrind); standard input from $1, output to $2.
# Callgrind counts each step of a string instruction (rep movs, rep stos) as an instruction,
# so large memset and memcpy calls weigh more here than in time.
instructions() {
    local in=$1 out=$2 cg
    shift 2
    cg=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$cg" "$@" <"$in" >"$out" 2>/dev/null
    awk '/^(summary|totals):/ { print $2; exit }' "$cg"
    rm -f "$cg"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf (b > 0 ? "%.3f" : "-"), a / b }'; }
percent() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+.2f %%", 100 * (a - b) / b }'; }
thousands() {
    # %.0f, not %d: mawk's %d stops at 2^31 - 1.
    awk -v n="$1" 'BEGIN { s = sprintf("%.0f", n); t = ""
        while (length(s) > 3) { t = "," substr(s, length(s) - 2) t; s = substr(s, 1, length(s) - 3) }
        print s t }'
}
black_share() { # an A4 page -> percent of black pixels
    "$build/oxa_side_cost" dotcount "$1" |
        awk -F= '{ printf "%.1f %%", 100 * $2 / (4961 * 7016) }'
}

# Runs the named commands alternately, $rounds rounds, rotating their order; each command is
# a function taking (round output file). Keeps per command the median wall-clock and
# processor times and the peak memory.
declare -A wall_us cpu_us peak_kib
alternate() {
    local key=$1
    shift
    local names=("$@") r i n wall cpu kib
    for ((r = 0; r < rounds; r++)); do
        for ((i = 0; i < ${#names[@]}; i++)); do
            n=${names[$(((i + r) % ${#names[@]}))]}
            read -r wall cpu kib < <("$n" "$work/out.$n")
            echo "$wall" >>"$work/wall.$key.$n"
            echo "$cpu" >>"$work/cpu.$key.$n"
            peak_kib[$key.$n]=$kib
        done
    done
    for n in "${names[@]}"; do
        wall_us[$key.$n]=$(median <"$work/wall.$key.$n")
        cpu_us[$key.$n]=$(median <"$work/cpu.$key.$n")
        rm -f "$work/wall.$key.$n" "$work/cpu.$key.$n"
    done
}

# --- the side cost (instructions, memory) ------------------------------------------------

declare -A plugin_instr # page -> instructions of its side through the plug-in
side_table() {
    local sc=$build/oxa_side_cost page bare plug line bytes bie peak
    echo "| page | black | bare encoder | plug-in side | plug-in extra | BIE bytes | side bytes | plug-in peak memory | compressed + 1 MiB |"
    echo "|---|---|---|---|---|---|---|---|---|"
    for page in $PAGES; do
        bare=$(side_instructions bare "$work/$page.pbm")
        plug=$(side_instructions plugin "$work/$page.pbm")
        plugin_instr[$page]=$plug
        line=$("$sc" plugin "$work/$page.pbm")
        bytes=$(sed -n 's/.*side_bytes=\([0-9]*\).*/\1/p' <<<"$line")
        peak=$(sed -n 's/.*peak_memory=\([0-9]*\).*/\1/p' <<<"$line")
        bie=$("$sc" bare "$work/$page.pbm" | sed -n 's/.*bie_bytes=\([0-9]*\).*/\1/p')
        echo "| $page | $(black_share "$work/$page.pbm") | $(thousands "$bare") | $(thousands "$plug") | $(percent "$plug" "$bare") | $(thousands "$bie") | $(thousands "$bytes") | $(thousands "$peak") | $(thousands $((bytes + 1048576))) |"
    done
}

# Instructions of one measured step of oxa_side_cost (after its warm-up).
side_instructions() {
    local cg
    cg=$(mktemp)
    LD_BIND_NOW=1 valgrind --tool=callgrind --callgrind-out-file="$cg" --collect-atstart=no \
        --toggle-collect='*MeasuredStep*' "$build/oxa_side_cost" "$@" >/dev/null 2>&1
    awk '/^(summary|totals):/ { print $2; exit }' "$cg"
    rm -f "$cg"
}

# The TIFF dump's cost: a side with the dump on against the same side without it plus libtiff
# alone writing the same rows with the dump's fields (LZW, one row per strip).
tiff_table() {
    local sc=$build/oxa_side_cost page side dump alone dump_bytes alone_bytes
    export OXA_BENCH_TIFF_DIR=$work/tiff
    echo "| page | side | side with the TIFF dump | libtiff alone | dump over side + libtiff | dump's TIFF bytes | libtiff's bytes |"
    echo "|---|---|---|---|---|---|---|"
    for page in text halftone; do
        rm -rf "$OXA_BENCH_TIFF_DIR" && mkdir -p "$OXA_BENCH_TIFF_DIR"
        side=${plugin_instr[$page]:-$(side_instructions plugin "$work/$page.pbm")}
        dump=$(side_instructions plugin-tiff "$work/$page.pbm")
        alone=$(side_instructions libtiff "$work/$page.pbm")
        dump_bytes=$("$sc" plugin-tiff "$work/$page.pbm" | sed -n 's/.*tiff_bytes=\([0-9]*\).*/\1/p')
        alone_bytes=$("$sc" libtiff "$work/$page.pbm" | sed -n 's/.*tiff_bytes=\([0-9]*\).*/\1/p')
        echo "| $page | $(thousands "$side") | $(thousands "$dump") | $(thousands "$alone") | $(percent "$dump" $((side + alone))) | $(thousands "$dump_bytes") | $(thousands "$alone_bytes") |"
    done
    rm -rf "$OXA_BENCH_TIFF_DIR"
    unset OXA_BENCH_TIFF_DIR
}

dot_count_paths_table() {
    local bare plug fastest path count
    bare=$(side_instructions bare "$work/blank.pbm")
    plug=$(side_instructions plugin "$work/blank.pbm")
    fastest=$(side_instructions dotcount "$work/blank.pbm")
    echo "| dot counting path | instructions for the page | blank side: plug-in extra over the bare encoder |"
    echo "|---|---|---|"
    for path in avx512 avx2 popcnt portable; do
        "$build/oxa_side_cost" "dotcount-$path" "$work/blank.pbm" >/dev/null 2>&1 || continue
        # Valgrind hides AVX-512 from the programs it runs, so the plug-in's figures above are
        # for its AVX2 path there; the AVX-512 path's speed is in the Google Benchmark table.
        if ! valgrind --tool=none "$build/oxa_side_cost" "dotcount-$path" "$work/blank.pbm" \
            >/dev/null 2>&1; then
            echo "| $path | not countable under valgrind (see BM_DotCount below) | |"
            continue
        fi
        count=$(side_instructions "dotcount-$path" "$work/blank.pbm")
        echo "| $path | $(thousands "$count") | $(percent $((plug - fastest + count)) "$bare") |"
    done
    echo "| memcpy of the page | $(thousands "$(side_instructions memcpy "$work/blank.pbm")") | |"
}

# jbig-kit's T.85 encoder program with other options than the reference host's.
settings_table() {
    local page variant stripes mx options count
    echo "| page | stripe rows | AT offsets up to | options | instructions | bytes |"
    echo "|---|---|---|---|---|---|"
    for page in text halftone; do
        for variant in "128 8 8" "128 0 8" "128 127 8" "128 8 0" "128 8 72" "32 8 8"; do
            read -r stripes mx options <<<"$variant"
            count=$(instructions /dev/null "$work/settings.jbg" pbmtojbg85 -s "$stripes" -m "$mx" \
                -p "$options" "$work/$page.pbm")
            echo "| $page | $stripes | $mx | $(option_names "$options") | $(thousands "$count") | $(thousands "$(size_of "$work/settings.jbg")") |"
        done
    done
    rm -f "$work/settings.jbg"
}

option_names() {
    case $1 in
    0) echo "none" ;;
    8) echo "TPBON" ;;
    72) echo "TPBON, LRLTWO" ;;
    *) echo "$1" ;;
    esac
}

# --- Google Benchmark ---------------------------------------------------------------------

micro_benchmarks() {
    "$build/oxa_bench" --benchmark_filter="$1" --benchmark_repetitions=5 \
        --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true \
        --benchmark_format=csv 2>/dev/null | awk -F, '
        function per_second(v, what) {
            return v >= 1e6 ? sprintf("%.1f M%s/s", v / 1e6, what) : sprintf("%.1f k%s/s", v / 1e3, what)
        }
        /_median"?,/ {
            name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
            ns = $3 * ($5 == "ms" ? 1e6 : $5 == "us" ? 1e3 : $5 == "s" ? 1e9 : 1)
            time = ns >= 1e6 ? sprintf("%.2f ms", ns / 1e6) : ns >= 1e3 ? sprintf("%.2f us", ns / 1e3) : sprintf("%.1f ns", ns)
            rate = ($6 != "") ? sprintf("%.2f GB/s", $6 / 1e9) : ""
            items = ($7 != "") ? per_second($7, "") : ""
            printf "| %s | %s | %s%s%s |\n", name, time, rate, (rate != "" && items != "") ? ", " : "", items
        }' | sort
}

# --- whole programs -----------------------------------------------------------------------

oxa_bin=$build/oxa
run_oxa() { measure /dev/null "$oxa_bin" print "$page_file" -o "$1" --paper A4; }
run_foo2zjs() { measure "$1" foo2zjs $FOO2ZJS_ARGS <"$page_file"; }
run_t85() { measure "$1" pbmtojbg85 $T85_ARGS "$page_file"; }
run_oxa_pdf() { measure /dev/null "$oxa_bin" print "$work/page.pdf" -o "$1" --paper A4; }
run_gs_foo2zjs() { gs_to_foo2zjs "$work/page.pdf" "$1"; }

size_of() { stat -c %s "$1"; }

program_tables() {
    local page
    declare -A bytes instr
    for page in $PAGES; do
        page_file=$work/$page.pbm
        alternate "$page" run_oxa run_foo2zjs run_t85
        for n in run_oxa run_foo2zjs run_t85; do
            bytes[$page.$n]=$(size_of "$work/out.$n")
        done
        if [ "$callgrind" = 1 ]; then
            instr[$page.run_oxa]=$(instructions /dev/null /dev/null "$oxa_bin" print "$page_file" -o /dev/null --paper A4)
            instr[$page.run_foo2zjs]=$(instructions "$page_file" /dev/null foo2zjs $FOO2ZJS_ARGS)
            instr[$page.run_t85]=$(instructions /dev/null /dev/null pbmtojbg85 $T85_ARGS "$page_file")
        fi
    done
    alternate pdf run_oxa_pdf run_gs_foo2zjs
    peak_kib[pdf.run_gs_foo2zjs]=$(gs_foo2zjs_peak "$work/page.pdf")
    bytes[pdf.run_oxa_pdf]=$(size_of "$work/out.run_oxa_pdf")
    bytes[pdf.run_gs_foo2zjs]=$(size_of "$work/out.run_gs_foo2zjs")
    if [ "$callgrind" = 1 ]; then
        instr[pdf.run_oxa_pdf]=$(instructions /dev/null /dev/null "$oxa_bin" print "$work/page.pdf" -o /dev/null --paper A4)
        local gsi fzi
        gsi=$(instructions /dev/null "$work/pdf.pbm" gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pbmraw $A4 -sOutputFile=- "$work/page.pdf")
        fzi=$(instructions "$work/pdf.pbm" /dev/null foo2zjs $FOO2ZJS_ARGS)
        instr[pdf.run_gs_foo2zjs]=$((gsi + fzi))
        rm -f "$work/pdf.pbm"
    fi

    echo "Medians of $rounds rounds run alternately: wall-clock time, and in brackets processor"
    echo "time (user and system). A ratio below 1 means oxa print is faster."
    echo
    echo "| page | oxa print | foo2zjs | pbmtojbg85 | oxa / foo2zjs | oxa / pbmtojbg85 |"
    echo "|---|---|---|---|---|---|"
    for page in $PAGES; do
        echo "| $page | $(times_of "$page.run_oxa") | $(times_of "$page.run_foo2zjs") | $(times_of "$page.run_t85") | $(ratios_of "$page.run_oxa" "$page.run_foo2zjs") | $(ratios_of "$page.run_oxa" "$page.run_t85") |"
    done
    echo
    echo "| PDF page | oxa print | gs \\| foo2zjs | oxa / (gs \\| foo2zjs) |"
    echo "|---|---|---|---|"
    echo "| text and photo | $(times_of pdf.run_oxa_pdf) | $(times_of pdf.run_gs_foo2zjs) | $(ratios_of pdf.run_oxa_pdf pdf.run_gs_foo2zjs) |"
    echo
    echo "Output bytes (oxa print: the whole PJL job; pbmtojbg85: the bare BIE):"
    echo
    echo "| page | oxa print | foo2zjs | pbmtojbg85 | oxa / foo2zjs |"
    echo "|---|---|---|---|---|"
    for page in $PAGES; do
        echo "| $page | $(thousands "${bytes[$page.run_oxa]}") | $(thousands "${bytes[$page.run_foo2zjs]}") | $(thousands "${bytes[$page.run_t85]}") | $(ratio "${bytes[$page.run_oxa]}" "${bytes[$page.run_foo2zjs]}") |"
    done
    echo "| PDF page | $(thousands "${bytes[pdf.run_oxa_pdf]}") | $(thousands "${bytes[pdf.run_gs_foo2zjs]}") (with gs) | | $(ratio "${bytes[pdf.run_oxa_pdf]}" "${bytes[pdf.run_gs_foo2zjs]}") |"
    if [ "$callgrind" = 1 ]; then
        echo
        echo "Instructions of the whole program run (callgrind):"
        echo
        echo "| page | oxa print | foo2zjs | pbmtojbg85 | oxa / foo2zjs | oxa / pbmtojbg85 |"
        echo "|---|---|---|---|---|---|"
        for page in $PAGES; do
            echo "| $page | $(thousands "${instr[$page.run_oxa]}") | $(thousands "${instr[$page.run_foo2zjs]}") | $(thousands "${instr[$page.run_t85]}") | $(ratio "${instr[$page.run_oxa]}" "${instr[$page.run_foo2zjs]}") | $(ratio "${instr[$page.run_oxa]}" "${instr[$page.run_t85]}") |"
        done
        echo "| PDF page | $(thousands "${instr[pdf.run_oxa_pdf]}") | $(thousands "${instr[pdf.run_gs_foo2zjs]}") (with gs) | | $(ratio "${instr[pdf.run_oxa_pdf]}" "${instr[pdf.run_gs_foo2zjs]}") | |"
    fi
    echo
    echo "Peak resident memory (KiB; gs | foo2zjs: both stages added):"
    echo
    echo "| page | oxa print | foo2zjs | pbmtojbg85 |"
    echo "|---|---|---|---|"
    for page in $PAGES; do
        echo "| $page | $(thousands "${peak_kib[$page.run_oxa]}") | $(thousands "${peak_kib[$page.run_foo2zjs]}") | $(thousands "${peak_kib[$page.run_t85]}") |"
    done
    echo "| PDF page | $(thousands "${peak_kib[pdf.run_oxa_pdf]}") | $(thousands "${peak_kib[pdf.run_gs_foo2zjs]}") (with gs) | |"
}

# --- documents ----------------------------------------------------------------------------

readonly DOCUMENTS="text10 colour photo document"
readonly BUDGET_600_KIB=$((64 * 1024)) BUDGET_1200_KIB=$((128 * 1024))
run_oxa_doc() { measure /dev/null "$oxa_bin" print "$doc_file" -o "$1" --paper A4; }
run_gs_foo2zjs_doc() { gs_to_foo2zjs "$doc_file" "$1"; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b) ? "met" : "unmet" }'; }

documents_table() {
    local doc pages peak peak1200 memory
    echo "Medians of $rounds rounds run alternately: wall-clock time, and in brackets processor"
    echo "time (user and system). Goals: \`oxa print\` at most the time of ghostscript piped into"
    echo "foo2zjs (a ratio of at most 1), a peak memory of at most 64 MiB at 600 dpi and of at"
    echo "most 128 MiB at 1200 dpi."
    echo
    echo "| document | pages | oxa print | gs \\| foo2zjs | oxa / (gs \\| foo2zjs) | time | oxa peak KiB | gs \\| foo2zjs peak KiB | oxa peak at 1200 dpi KiB | memory |"
    echo "|---|---|---|---|---|---|---|---|---|---|"
    for doc in $DOCUMENTS; do
        doc_file=$work/$doc.pdf
        alternate "doc.$doc" run_oxa_doc run_gs_foo2zjs_doc
        pages=$(grep -ac '^@PJL SET PAGESTATUS=END' "$work/out.run_oxa_doc" || true)
        peak_kib[doc.$doc.gs]=$(gs_foo2zjs_peak "$doc_file")
        read -r _ _ peak1200 < <(measure /dev/null "$oxa_bin" print "$doc_file" -o /dev/null \
            --paper A4 --resolution 1200)
        peak=${peak_kib[doc.$doc.run_oxa_doc]}
        memory=unmet
        [ "$peak" -le $BUDGET_600_KIB ] && [ "$peak1200" -le $BUDGET_1200_KIB ] && memory=met
        echo "| $doc | $pages | $(times_of "doc.$doc.run_oxa_doc") | $(times_of "doc.$doc.run_gs_foo2zjs_doc") | $(ratios_of "doc.$doc.run_oxa_doc" "doc.$doc.run_gs_foo2zjs_doc") | $(at_most "${wall_us[doc.$doc.run_oxa_doc]}" "${wall_us[doc.$doc.run_gs_foo2zjs_doc]}") | $(thousands "$peak") | $(thousands "${peak_kib[doc.$doc.gs]}") | $(thousands "$peak1200") | $memory |"
    done
}

documents_section() {
    echo "## Documents"
    echo
    documents_table
    echo
    echo "Load average at the end: $(cut -d ' ' -f 1-3 /proc/loadavg) (on $(nproc) cores)."
    echo
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
times_of() { echo "$(ms "${wall_us[$1]}") ms ($(ms "${cpu_us[$1]}"))"; }
ratios_of() { echo "$(ratio "${wall_us[$1]}" "${wall_us[$2]}") ($(ratio "${cpu_us[$1]}" "${cpu_us[$2]}"))"; }

# --- report -------------------------------------------------------------------------------

# Replaces the documents section of an existing results file (or adds it).
documents_only_main() {
    local section
    section=$(mktemp)
    documents_section >"$section"
    awk -v section="$section" '
        /^## Documents/ { while ((getline line < section) > 0) print line; skip = 1; next }
        /^## / { skip = 0 }
        !skip' "$results" >"$results.tmp"
    grep -q '^## Documents' "$results" || cat "$section" >>"$results.tmp"
    rm -f "$section"
    mv "$results.tmp" "$results"
    log "wrote the documents section of $results"
}

main() {
    install_missing
    build_programs
    make_pages
    if [ "$documents_only" = 1 ]; then
        documents_only_main
        return
    fi
    export OXA_BENCH_PAGES=$work
    local cpu
    cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
    {
        echo "# Benchmark results"
        echo
        echo "Made by \`bench/compare.sh\` on $(date -u +%Y-%m-%d), $cpu, $(nproc) cores."
        echo "Pages: A4 at 600 dpi, 1 bit per pixel (4961 x 7016), made by ghostscript from the"
        echo "PostScript the script writes. JBIG settings: T.85, 128-row stripes, AT offset up to 8,"
        echo "typical prediction on."
        echo
        if [ "$callgrind" = 1 ]; then
            echo "## One side: the plug-in against the bare encoder"
            echo
            echo "Instructions (callgrind) of one side through \`OxaSideBeginEx\`, \`OxaBand\` for every"
            echo "128-row band and \`OxaSideEnd\` (reference host's JBIG service, stream into memory),"
            echo "against jbig-kit's T.85 encoder alone on the same page with the same settings."
            echo "Peak memory: the plug-in's heap pool over Initialize, document, sheet and two sides."
            echo "Valgrind hides AVX-512 from the programs it runs: there the plug-in counts dots on"
            echo "its AVX2 path."
            echo
            side_table
            echo
            echo "## The TIFF dump"
            echo
            echo "Instructions (callgrind) of one side as above, with the TIFF dump on, and of libtiff"
            echo "alone writing the page's rows with the fields of the dump's file."
            echo
            tiff_table
            echo
            echo "## Dot counting"
            echo
            echo "Instructions (callgrind) of counting the blank page's dots in 128-row bands on each"
            echo "path, and what the blank side would cost over the bare encoder on that path."
            echo
            dot_count_paths_table
            echo
        fi
        if [ "$settings" = 1 ]; then
            echo "## T.85 settings"
            echo
            echo "jbig-kit's encoder program (pbmtojbg85), whole run, with the reference host's"
            echo "settings (first row of each page) and others:"
            echo
            settings_table
            echo
        fi
        echo "## Google Benchmark (medians of 5 repetitions, interleaved)"
        echo
        echo "| case | time | rate |"
        echo "|---|---|---|"
        # One run per family: the CSV report wants the same counters in every case of a run.
        for family in 'DotCount|Memcpy' OutputBuffer 'BM_Mem[A-Z]|Malloc' Gray 'SideTiff|LibtiffAlone' \
            'TiffBandWriter|TiffConvert' 'SidePlugin|SideBare'; do
            micro_benchmarks "$family"
        done
        echo
        if [ -x "$oxa_bin" ]; then
            echo "## Whole programs"
            echo
            program_tables
            echo
            documents_section
        else
            echo "## Whole programs"
            echo
            echo "Not measured: this build has no \`oxa\` command."
        fi
    } >"$results.tmp"
    mv "$results.tmp" "$results"
    log "wrote $results"
}

main
