#!/usr/bin/env bash
# The CUPS driver against the real CUPS, no stand-ins:
#   run.sh BUILD_DIR filter     the filter alone on raster that cupsfilter renders from a PDF;
#                               the stream inspected, decoded and compared dot by dot with
#                               pdftoppm's rendering of the same PDF
#   run.sh BUILD_DIR scheduler  a private cupsd on a loopback port with a file: printer on the
#                               built PPD and filter: a duplex job with copies, and a job
#                               cancelled while it prints
#   run.sh BUILD_DIR package    the Debian package built, installed with apt-get, the same job
#                               through the installed files, and removed
# The machine's own CUPS configuration is never touched: the scheduler runs with folders of its
# own and is stopped at the end.
set -euo pipefail

build=$(cd "$1" && pwd)
part=$2
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
doc=$here/fixtures/doc.pdf
oxa=$build/oxa
compare=$build/compare_pages
work=$(mktemp -d /tmp/oxa-cups-test.XXXXXX)
chmod 755 "$work" # the scheduler's filters run as lp and read from here
cupsd_pid=

cleanup() {
    if [ -n "$cupsd_pid" ]; then
        kill "$cupsd_pid" 2>/dev/null || true
        wait "$cupsd_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log "$work"/cups/log/page_log "$work"/cups/log/error_log; do
        [ -f "$log" ] && { echo "--- $log (last lines)" >&2; tail -n 40 "$log" >&2; }
    done
    exit 1
}

# Installing and removing the package needs root.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Polls `condition` (a command) every half second until it holds or `seconds` pass.
wait_for() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.5
    done
}

# The PJL line `name=value` appears in `file` (CR LF ended), at least `count` times (default 1).
expect_pjl() {
    local file=$1 line=$2 count=${3:-1}
    local found
    found=$(tr -d '\r' <"$file" | grep -a -c -x -F "@PJL SET $line" || true)
    [ "$found" -ge "$count" ] || fail "$file: '@PJL SET $line' $found times, wanted $count or more"
}

# The stream is sound (`oxa inspect`), has `pages` pages, and each decoded page matches
# pdftoppm's rendering of the same page of `pdf` (page numbers in `order`) within 0.2 % of
# its dots: text edges are smoothed by one renderer and not the other.
check_pages() {
    local stream=$1 pages=$2 pdf=$3 dpi=$4
    shift 4
    local order=("$@")
    "$oxa" inspect "$stream" >"$work/inspect.txt" || fail "oxa inspect rejects $stream"
    head -n 1 "$work/inspect.txt" | grep -q ", $pages pages\?$" ||
        fail "$stream: not $pages pages: $(head -n 1 "$work/inspect.txt")"
    rm -rf "$work/decoded" "$work/reference"
    "$oxa" decode "$stream" -o "$work/decoded" >/dev/null
    mkdir -p "$work/reference"
    pdftoppm -mono -r "$dpi" "$pdf" "$work/reference/page"
    local i=1
    for page in "${order[@]}"; do
        local ref
        ref=$(ls "$work/reference/"page-*"$page".pbm | head -n 1)
        "$compare" "$(printf '%s/decoded/page-%03d.pbm' "$work" "$i")" "$ref" 0.2 ||
            fail "$stream: side $i differs from page $page of $(basename "$pdf")"
        i=$((i + 1))
    done
}

part_filter() {
    local ppd=$build/ppd/oxa.ppd
    cupsfilter -p "$ppd" -m application/vnd.cups-raster -o media=Letter -o print-scaling=none \
        "$doc" >"$work/doc.ras" 2>"$work/cupsfilter.log" || fail "cupsfilter"

    # From a file: the job's fields from the PPD's choices and the job's options.
    PPD=$ppd "$build/rastertooxa" 7 alice "doc" 1 \
        "media=Letter Duplex=DuplexNoTumble MediaType=Cardone InputSlot=Tray2 HoldKey=4711" \
        "$work/doc.ras" >"$work/file.prn" 2>"$work/filter.log" || fail "rastertooxa on a file"
    expect_pjl "$work/file.prn" "USERNAME=alice"
    expect_pjl "$work/file.prn" "HOLD=ON"
    expect_pjl "$work/file.prn" 'HOLDKEY="4711"'
    expect_pjl "$work/file.prn" "PAPER=LETTER" 4
    expect_pjl "$work/file.prn" "DUPLEX=ON" 4
    expect_pjl "$work/file.prn" "MEDIATYPE=CARDONE"
    expect_pjl "$work/file.prn" "MEDIASOURCE=TRAY2"
    grep -q '^PAGE: 4 1$' "$work/filter.log" || fail "no PAGE: line for the fourth side"
    ! grep -a -q 4711 "$work/filter.log" || fail "the hold key shows in the filter's messages"
    # Three pages on two sheets: the blank back last.
    check_pages "$work/file.prn" 4 "$doc" 600 1 2 3

    # From a pipe, simplex, as CUPS runs it behind the PDF-to-raster filter.
    PPD=$ppd "$build/rastertooxa" 8 bob "doc" 1 "media=Letter" <"$work/doc.ras" \
        >"$work/pipe.prn" 2>"$work/filter.log" || fail "rastertooxa on standard input"
    check_pages "$work/pipe.prn" 3 "$doc" 600 1 2 3
    expect_pjl "$work/pipe.prn" "DUPLEX=OFF" 3

    # Collated copies from a pipe: the filter keeps the raster and prints the document twice.
    cat "$work/doc.ras" | PPD=$ppd "$build/rastertooxa" 9 bob "doc" 2 "media=Letter collate=true" \
        >"$work/collated.prn" 2>"$work/filter.log" || fail "rastertooxa with collated copies"
    check_pages "$work/collated.prn" 6 "$doc" 600 1 2 3 1 2 3

    # Choices the printer lacks: a WARNING: line each, and the printer's defaults.
    PPD=$ppd "$build/rastertooxa" 10 eve t 1 \
        "PageSize=Bogus Resolution=450dpi ConfigSection=../../etc/passwd" "$work/doc.ras" \
        >"$work/refused.prn" 2>"$work/filter.log" || fail "rastertooxa with refused choices"
    for message in "PageSize 'Bogus'" "Resolution '450dpi' is not offered" \
        "ConfigSection '../../etc/passwd' is not a section name"; do
        grep -q "^WARNING: $message" "$work/filter.log" || fail "no WARNING: for $message"
    done
    expect_pjl "$work/refused.prn" "PAPER=A4" 3
    expect_pjl "$work/refused.prn" "RESOLUTION=600" 3

    # A configuration section of oxa.ini under the server root reaches the plug-in: this one
    # has it write every side as a TIFF file too. A section the file lacks is named in a
    # warning and changes nothing.
    mkdir -p "$work/serverroot" "$work/tiffs"
    printf '; per-job settings\n[dump]\nsaveTiffs=1\n' >"$work/serverroot/oxa.ini"
    local option tiffs
    for option in "ConfigSection=missing|0" "|0" "ConfigSection=dump|3"; do
        rm -f "$work/tiffs/"*
        CUPS_SERVERROOT=$work/serverroot OXA_OUTPUT_DIR=$work/tiffs/ PPD=$ppd \
            "$build/rastertooxa" 12 eve t 1 "media=Letter ${option%|*}" "$work/doc.ras" \
            >/dev/null 2>"$work/filter.log" || fail "rastertooxa with ${option%|*}"
        tiffs=$(find "$work/tiffs" -name '*.tif' | wc -l)
        [ "$tiffs" -eq "${option#*|}" ] || fail "${option%|*}: $tiffs TIFF files"
        [ "$option" != "ConfigSection=missing|0" ] ||
            grep -q "^WARNING: ConfigSection 'missing' is not a section of $work/serverroot/oxa.ini" \
                "$work/filter.log" || fail "no WARNING: for a missing section"
    done

    # SIGTERM while the filter waits for more raster: no data comes, yet the side in progress
    # ends, then the job, and the filter exits 0.
    mkfifo "$work/fifo"
    PPD=$ppd "$build/rastertooxa" 13 eve t 1 "media=Letter" <"$work/fifo" >"$work/term.prn" \
        2>"$work/filter.log" &
    local filter=$!
    exec 3>"$work/fifo"
    # Written once the filter has read all but a pipe's buffer of it: half of the first page.
    head -c 16000000 "$work/doc.ras" >&3
    kill -TERM "$filter"
    if ! wait_for 60 bash -c "! kill -0 $filter 2>/dev/null"; then
        kill -KILL "$filter"
        fail "the filter did not end on SIGTERM"
    fi
    local status=0
    wait "$filter" || status=$?
    exec 3>&-
    [ "$status" -eq 0 ] || fail "the filter exited $status on SIGTERM"
    "$oxa" inspect -q "$work/term.prn" || fail "SIGTERM left a broken job"
    tr -d '\r' <"$work/term.prn" | tail -c 20 | grep -a -q '@PJL EOJ' || fail "no EOJ after SIGTERM"

    head -c 100000 "$work/doc.ras" >"$work/cut.ras"
    if PPD=$ppd "$build/rastertooxa" 11 eve t 1 "" "$work/cut.ras" >"$work/cut.prn" \
        2>"$work/filter.log"; then
        fail "rastertooxa took a raster stream that breaks off"
    fi
    grep -q "^ERROR: .*breaks off in page 1" "$work/filter.log" || fail "no ERROR: for a cut stream"
    "$oxa" inspect -q "$work/cut.prn" || fail "a cut raster stream gave a broken job"
    echo "filter: ok"
}

# A private scheduler: its own configuration, spool, cache and logs under $work/cups, the
# filters of `serverbin`, listening on a free loopback port. Sets CUPS_SERVER for the clients.
start_cupsd() {
    local serverbin=$1
    local root=$work/cups
    mkdir -p "$root/etc/ppd" "$root/spool/tmp" "$root/cache" "$root/log" "$root/state"
    chmod 755 "$root"
    local port
    for _ in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 20000))
        (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
    done
    cat >"$root/etc/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
LogLevel debug
MaxLogSize 0
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
    cat >"$root/etc/cups-files.conf" <<EOF
ServerRoot $root/etc
RequestRoot $root/spool
TempDir $root/spool/tmp
CacheDir $root/cache
StateDir $root/state
ServerBin $serverbin
DataDir /usr/share/cups
ErrorLog $root/log/error_log
AccessLog $root/log/access_log
PageLog $root/log/page_log
Printcap $root/printcap
FileDevice Yes
EOF
    cupsd -f -c "$root/etc/cupsd.conf" -s "$root/etc/cups-files.conf" &
    cupsd_pid=$!
    export CUPS_SERVER=127.0.0.1:$port
    wait_for 30 scheduler_running || fail "the private cupsd did not start"
}

scheduler_running() {
    lpstat -r 2>/dev/null | grep -q 'scheduler is running'
}

# The finished job's state by its id ("completed", "canceled", ...).
job_state() {
    ipptool -c "ipp://$CUPS_SERVER/jobs/$1" /dev/stdin <<'EOF' | tail -n 1
{
  OPERATION Get-Job-Attributes
  GROUP operation-attributes-tag
  ATTR charset attributes-charset utf-8
  ATTR naturalLanguage attributes-natural-language en
  ATTR uri job-uri $uri
  ATTR name requesting-user-name root
  ATTR keyword requested-attributes job-state
  DISPLAY job-state
}
EOF
}

job_ended() {
    case $(job_state "$1") in completed | canceled | aborted) return 0 ;; esac
    return 1
}

# Submits `lp` with `options`, returns the job id in $job.
submit() {
    local out
    out=$(lp -d oxa "$@" "$doc") || fail "lp $*"
    job=$(echo "$out" | sed -n 's/^request id is oxa-\([0-9]*\) .*/\1/p')
    [ -n "$job" ] || fail "no job id from lp: $out"
}

# The duplex, Letter, two-copy job of the README, and a job cancelled while it prints.
print_jobs() {
    local ppd_option=("$@")
    local device=$work/device.prn
    : >"$device"
    chmod 666 "$device"
    lpadmin -p oxa -E -v "file:$device" "${ppd_option[@]}" || fail "lpadmin"

    submit -o sides=two-sided-long-edge -o media=Letter -o print-scaling=none -n 2
    wait_for 240 job_ended "$job" || fail "job $job did not end: $(job_state "$job")"
    [ "$(job_state "$job")" = completed ] || fail "job $job: $(job_state "$job")"
    expect_pjl "$device" "DUPLEX=ON" 4
    expect_pjl "$device" "PAPER=LETTER" 4
    expect_pjl "$device" "COPIES=2" 4
    check_pages "$device" 4 "$doc" 600 1 2 3
    echo "job $job as the printer receives it:"
    head -n 32 "$work/inspect.txt"
    # The filter's PAGE: lines: four sides, two copies each.
    grep -q "^oxa [^ ]* $job .* total 8 " "$work/cups/log/page_log" ||
        fail "the page log does not count 8 impressions for job $job"

    # 1200 dpi, five collated copies from the pipe: long enough to be cancelled mid-way.
    : >"$device"
    submit -o media=Letter -o Resolution=1200dpi -o collate=true -n 5
    wait_for 240 grep -a -q 'PAGESTATUS=END' "$device" || fail "job $job printed no side"
    cancel "$job" || fail "cancel $job"
    wait_for 120 job_ended "$job" || fail "cancelled job $job did not end"
    [ "$(job_state "$job")" = canceled ] || fail "job $job: $(job_state "$job"), not canceled"
    wait_for 60 bash -c "! pgrep -x rastertooxa >/dev/null" || fail "the filter outlived its job"
    "$oxa" inspect -q "$device" || fail "the cancelled job left a broken stream"
    tr -d '\r' <"$device" | tail -c 20 | grep -a -q '@PJL EOJ' ||
        fail "the cancelled job does not end with EOJ"
    lpadmin -x oxa
}

part_scheduler() {
    # CUPS's own filters and backends, plus the built filter and the plug-in beside it.
    local serverbin=$work/serverbin
    mkdir -p "$serverbin/filter"
    for entry in /usr/lib/cups/*; do
        [ "$(basename "$entry")" = filter ] || ln -s "$entry" "$serverbin/"
    done
    ln -s /usr/lib/cups/filter/* "$serverbin/filter/"
    install -m 755 "$build/rastertooxa" "$serverbin/filter/"
    install -m 644 "$build/render.so" "$serverbin/filter/"
    chmod -R go-w "$serverbin"
    start_cupsd "$serverbin"
    print_jobs -P "$build/ppd/oxa.ppd"
    echo "scheduler: ok"
}

part_package() {
    bash "$repo/tools/package.sh"
    local deb
    deb=$(ls "$repo"/build/oxa_*_amd64.deb)
    if command -v lintian >/dev/null; then
        lintian --fail-on error "$deb" || fail "lintian reports errors in $deb"
    fi
    # An earlier install of the same version would hide this build from apt-get.
    if dpkg -s oxa >/dev/null 2>&1; then as_root dpkg -r oxa >/dev/null; fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "$deb" \
        >"$work/apt.log" 2>&1 ||
        fail "apt-get install $deb"
    local filter_dir
    filter_dir=$(cups-config --serverbin)/filter
    [ -x "$filter_dir/rastertooxa" ] || fail "no filter in $filter_dir"
    command -v oxa >/dev/null || fail "no oxa on the PATH"
    man -w oxa >/dev/null && man -w rastertooxa >/dev/null || fail "man pages missing"
    # The printer application, its service unit, and the plug-in it finds when installed.
    [ -f /lib/systemd/system/oxa-printer-app.service ] || fail "no oxa-printer-app.service"
    oxa-printer-app drivers | grep -q '^oxa ' || fail "the installed oxa-printer-app lists no driver"

    start_cupsd "$(cups-config --serverbin)"
    # Debian's cups-driverd names the PPDs under /usr/share/ppd lsb/usr/...
    lpinfo -m | grep -q '^lsb/usr/corvane-halden/oxa.ppd Corvane Halden oxa reference printer$' ||
        fail "lpinfo -m does not list the PPD"
    oxa=$(command -v oxa) # the installed oxa inspects and decodes from here on
    print_jobs -m lsb/usr/corvane-halden/oxa.ppd
    kill "$cupsd_pid" && wait "$cupsd_pid" 2>/dev/null || true
    cupsd_pid=

    as_root dpkg -r oxa >"$work/dpkg.log" 2>&1 || fail "dpkg -r oxa"
    ! dpkg -s oxa >/dev/null 2>&1 || fail "oxa is still installed"
    [ ! -e "$filter_dir/rastertooxa" ] && ! command -v oxa >/dev/null ||
        fail "files left after removal"
    echo "package: ok"
}

case $part in
filter) part_filter ;;
scheduler) part_scheduler ;;
package) part_package ;;
*)
    echo "run.sh BUILD_DIR filter|scheduler|package" >&2
    exit 2
    ;;
esac
