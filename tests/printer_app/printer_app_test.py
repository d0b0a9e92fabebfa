#!/usr/bin/python3
"""End-to-end tests of oxa-printer-app with real clients.

usage: printer_app_test.py BUILD_DIR CASE...   (cases: see CASES at the end)

Every case starts its own server on a free loopback port with a private state, spool and
device folder (a printer on a file:// device) and stops it again.
"""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (A4, LETTER, App, Cupsd, Failure, check, decode, inspect, make_jpeg, make_pdf,  # noqa: E402
                     make_png, make_pwg, make_urf, page_difference, reference_pages, run, wait_for)

IPPTOOL_TESTS = "/usr/share/cups/ipptool"
# Mean difference of ink per 2 mm square (48 dots at 600 dpi) between a printed page and pdftoppm's rendering of the
# same page: the two screen gray differently and rasterise edges differently, nothing more.
TOLERANCE = 0.01


def failure_details(output):
    """The lines that follow every failed test of an ipptool -tv run."""
    lines = output.splitlines()
    details = []
    for number, line in enumerate(lines):
        if "[FAIL]" in line:
            details += [line] + [l for l in lines[number + 1:number + 80]
                                 if "EXPECTED" in l or "GOT" in l or "status" in l]
    return "\n".join(details)


def summary_lines(output):
    return [line.strip() for line in output.splitlines()
            if re.search(r"\[(PASS|FAIL|SKIP)\]", line) or "Summary" in line]


# The sample documents of ipp-everywhere.test this printer prints (8-bit gray at 300 and
# 600 dpi): their paper and page count.
SAMPLES = {"color.jpg-4x6": ((288, 432), "4x6", 1), "gray.jpg-4x6": ((288, 432), "4x6", 1),
           "document-a4": (A4, "A4", 3), "document-letter": (LETTER, "Letter", 3),
           "onepage-a4": (A4, "A4", 1), "onepage-letter": (LETTER, "Letter", 1)}


def make_samples(work):
    """The documents the IPP test suites read, beside them in `work`. ipptool reads every FILE
    of a test before it runs any (and stops at the first it cannot read), so documents of
    formats, raster types and resolutions this printer does not offer are empty files: the
    suites' own conditions skip their tests. Answers the names of the raster tests that must
    print."""
    paths = set()
    for test in ("ipp-everywhere.test", "ipp-1.1.test", "ipp-2.0.test"):
        with open(os.path.join(IPPTOOL_TESTS, test)) as f:
            paths |= set(re.findall(r"^\s*FILE ([^$\s]\S*)", f.read(), re.M))
    printed = []
    for path in sorted(paths):
        full = os.path.join(work, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        raster = re.match(r"pwg-raster-samples-(300|600)dpi/sgray-8/(.*)-sgray-8-\d+dpi\.pwg$",
                          path)
        if raster and raster.group(2) in SAMPLES:
            size, paper, pages = SAMPLES[raster.group(2)]
            pdf = full + ".pdf"
            make_pdf(pdf, size, pages)
            make_pwg(pdf, full, int(raster.group(1)), paper)
            printed.append("Print %s @ %sdpi, sgray-8" % (raster.group(2), raster.group(1)))
        elif path in ("document-a4.pdf", "document-letter.pdf"):
            make_pdf(full, A4 if "a4" in path else LETTER, 2)
        elif path.endswith(".jpg"):
            make_jpeg(full)
        else:
            open(full, "w").close()
    return printed


ENDED = ("completed", "canceled", "aborted")


def case_conformance(build, work):
    """ipp-everywhere.test with its PWG raster samples, then a PDF and a JPEG through
    print-job.test; ipp-1.1.test and ipp-2.0.test. Every job ends in a sound device file."""
    app = App(build, work)
    try:
        app.start()
        samples = make_samples(work)
        pdf = os.path.join(work, "document.pdf")
        make_pdf(pdf, LETTER, 2)
        jpeg = os.path.join(work, "photo.jpg")
        make_jpeg(jpeg)
        pwg = os.path.join(work, "document.pwg")
        make_pwg(pdf, pwg, 600, "Letter")
        for test in ("ipp-everywhere.test", "ipp-1.1.test", "ipp-2.0.test"):
            shutil.copy(os.path.join(IPPTOOL_TESTS, test), work)
        # The IPP/1.1 and 2.0 suites (ipp-everywhere.test runs them first) print the -f file;
        # PWG raster comes with the samples and through print-job.test (PAPPL prints raster
        # as it arrives and would not hold it).
        shutil.copy(os.path.join(IPPTOOL_TESTS, "print-job.test"), work)
        runs = [("ipp-everywhere.test", ["-f", pdf]), ("ipp-1.1.test", ["-f", jpeg]),
                ("ipp-2.0.test", ["-f", pdf]), ("print-job.test", ["-f", pwg])]
        for test, args in runs:
            if test == "print-job.test":
                # PAPPL takes raster only while it prints nothing else.
                for job_id in app.jobs():
                    app.wait_job(job_id, states=ENDED)
            result = app.ipptool(test, "-tv", *args, cwd=work, check_rc=False)
            print("== ipptool -tv %s %s %s" % (" ".join(args), app.uri, test))
            print("\n".join(summary_lines(result.stdout)))
            check(result.returncode == 0 and "[PASS]" in result.stdout and
                  "[FAIL]" not in result.stdout,
                  "%s failed:\n%s\n%s" % (test, failure_details(result.stdout), result.stderr))
            if test == "ipp-everywhere.test":
                for name in samples:  # plain, deflate and gzip
                    passed = len(re.findall(re.escape(name) + r".*\[PASS\]", result.stdout))
                    check(passed == 3, "'%s' passed %d times of 3" % (name, passed))
        jobs = app.jobs()
        check(len(jobs) > 3 * len(samples), "jobs: %s" % jobs)
        # Every job ends; the suites cancel some and let others time out on purpose, and check
        # those outcomes themselves.
        for job_id in jobs:
            app.wait_job(job_id, states=ENDED)
        files = [f for f in os.listdir(app.out) if f.endswith(".prn")]
        check(files, "no device files")
        for name in files:
            inspect(build, os.path.join(app.out, name))
    finally:
        app.stop()


def compare_pages(build, prn, pdf, work, expected_pages):
    pages = decode(build, prn, os.path.join(work, "decoded"))
    references = reference_pages(pdf, os.path.join(work, "reference"))
    check(len(pages) == expected_pages == len(references),
          "%d pages printed, %d expected, %d in the reference" % (len(pages), expected_pages,
                                                                 len(references)))
    for number, (page, reference) in enumerate(zip(pages, references), 1):
        difference, ink, size, ref_size = page_difference(page, reference)
        print("page %d: %dx%d dots, ink %.3f, difference %.4f (tolerance %.2f)"
              % (number, size[0], size[1], ink, difference, TOLERANCE))
        # A4 in dots from millimetres here, from points in pdftoppm: half a millimetre apart.
        check(all(abs(a - b) <= 12 for a, b in zip(size, ref_size)),
              "page %d is %s dots, the reference %s" % (number, size, ref_size))
        check(ink > 0.02, "page %d is nearly blank" % number)
        check(difference <= TOLERANCE, "page %d differs from the reference" % number)
    # The comparison tells pages apart: the first page against the second's rendering fails.
    other, _, _, _ = page_difference(pages[0], references[1])
    print("page 1 against page 2's rendering: difference %.4f" % other)
    check(other > TOLERANCE, "the comparison cannot tell page 1 from page 2 (%.4f)" % other)


def peak_memory_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        return int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1))


# What the server may add to the document path's own memory for a job (`oxa print` of the same
# document): PAPPL's records of the jobs waiting and the memory of their threads (a job prints
# at a time, a streamed raster page through two bands, but PAPPL may start several threads).
SERVER_MEMORY_KIB = 64 * 1024


def document_path_kib(build, pdf, *options):
    """The peak memory of `oxa print` for the document: the document path's own need."""
    process = subprocess.Popen([os.path.join(build, "oxa"), "print", pdf, *options, "-o",
                                os.devnull], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    check(os.waitstatus_to_exitcode(status) == 0, "oxa print failed")
    return usage.ru_maxrss


def case_print(build, work):
    """A PDF, PWG raster made from it by cupsfilter and Apple raster made from pdftoppm's
    rendering: each device file inspected, decoded and compared with pdftoppm -mono; the user
    name comes from the request. A PNG of the first page prints as one page with ink."""
    app = App(build, work)
    try:
        app.start()
        pdf = os.path.join(work, "document.pdf")
        make_pdf(pdf, A4, 2)
        pwg = os.path.join(work, "document.pwg")
        make_pwg(pdf, pwg, 600)
        urf = os.path.join(work, "document.urf")
        make_urf(pdf, urf, 600)
        idle = peak_memory_kib(app.process.pid)
        budget = document_path_kib(build, pdf, "--paper", "a4") + SERVER_MEMORY_KIB
        for name, path, fmt in (("pdf", pdf, "application/pdf"),
                                ("pwg", pwg, "image/pwg-raster"), ("urf", urf, "image/urf")):
            job = app.print_file(path, fmt, name, ["keyword media iso_a4_210x297mm"],
                                 user="carol")
            app.wait_job(job)
            prn = app.device_file(name)
            listing = inspect(build, prn)
            check("@PJL SET USERNAME=carol" in listing, "user name missing:\n" + listing)
            check("PAPER=A4" in listing, "paper missing:\n" + listing)
            compare_pages(build, prn, pdf, os.path.join(work, name), 2)
        png = os.path.join(work, "page.png")
        make_png(pdf, png)
        app.wait_job(app.print_file(png, "image/png", "png", ["keyword media iso_a4_210x297mm"]))
        listing = inspect(build, app.device_file("png"))
        dots = [int(n) for n in re.findall(r"DOTCOUNT=(\d+)", listing)]
        check(len(dots) == 1 and dots[0] > 0, "the PNG did not print as one page with ink:\n" +
              listing)
        peak = peak_memory_kib(app.process.pid)
        print("server memory: %d KiB idle, %d KiB at its peak (budget %d KiB more)"
              % (idle, peak, budget))
        check(peak - idle <= budget, "printing took more memory than its budget")
    finally:
        app.stop()


# Job attributes and what the printer stream must say for them (fragments of oxa inspect).
OPTION_CASES = [
    ("duplex-letter", ["keyword sides two-sided-long-edge", "keyword media na_letter_8.5x11in"],
     ["DUPLEX=ON", "BINDING=LONGEDGE", "PAPER=LETTER", "PAPERWIDTH=5100"]),
    ("tray-type-quality", ["collection media-col {MEMBER keyword media-source tray-2 "
                           "MEMBER keyword media-type cardone MEMBER collection media-size "
                           "{MEMBER integer x-dimension 21000 MEMBER integer y-dimension 29700}}",
                           "enum print-quality 5"],
     ["MEDIASOURCE=TRAY2", "MEDIATYPE=CARDONE", "RESOLUTION=1200"]),
    ("draft", ["enum print-quality 3"], ["RESOLUTION=300"]),
    ("hold-section", ["text oxa-hold-key 4711", "text oxa-section-key ops"],
     ['HOLD=ON', 'HOLDKEY="4711"', 'SECTION=ON', 'SECTIONKEY="ops"']),
    ("custom-size", ["collection media-col {MEMBER collection media-size "
                     "{MEMBER integer x-dimension 10000 MEMBER integer y-dimension 15000}}"],
     ["PAPER=CUSTOM", "PAPERWIDTH=2362", "PAPERLENGTH=3543"]),
]


def case_options(build, work):
    """Job attributes reach the printer stream: sides, media, tray, type, quality, the vendor
    hold and section keys; a key that would break the stream's line is refused."""
    app = App(build, work)
    try:
        app.start()
        pdf = os.path.join(work, "document.pdf")
        make_pdf(pdf, A4, 1)
        for name, attributes, expected in OPTION_CASES:
            app.wait_job(app.print_file(pdf, "application/pdf", name, attributes))
            listing = inspect(build, app.device_file(name))
            for fragment in expected:
                check(fragment in listing, "%s: '%s' missing:\n%s" % (name, fragment, listing))
        bad = app.print_file(pdf, "application/pdf", "bad-key", ['text oxa-hold-key "1\\"2"'])
        state = app.wait_job(bad, states=("aborted",))
        check("oxa-hold-key" in (state[2] or ""), "no reason given: %s" % (state,))
    finally:
        app.stop()


def case_cancel(build, work):
    """Cancel-Job during a long job: the job ends canceled and the device file is a whole
    printer job (job end, every page complete), not a half-written page."""
    app = App(build, work)
    try:
        app.start()
        pdf = os.path.join(work, "long.pdf")
        make_pdf(pdf, A4, 60)
        job = app.print_file(pdf, "application/pdf", "long", ["enum print-quality 5"])
        prn = app.device_file("long")
        wait_for("the job to print its first pages",
                 lambda: os.path.exists(prn) and os.path.getsize(prn) > 20000)
        app.job_request("Cancel-Job", job)
        app.wait_job(job, states=("canceled",))
        listing = inspect(build, prn)
        check("@PJL EOJ" in listing, "no job end:\n" + listing[-2000:])
        pages = len(re.findall(r"PAGESTATUS=START", listing))
        check(0 < pages < 60, "expected a cancelled job to stop early (%d pages)" % pages)
        check(pages == len(re.findall(r"PAGESTATUS=END", listing)), "a page is incomplete")
    finally:
        app.stop()






def case_holds(build, work):
    """A job held until a time prints when it comes; one held indefinitely waits for
    Release-Job, however often the server looks for work meanwhile."""
    app = App(build, work)
    try:
        app.start()
        pdf = os.path.join(work, "document.pdf")
        make_pdf(pdf, (298, 420), 1)
        small = ["keyword media iso_a6_105x148mm", "enum print-quality 3"]
        kept = app.print_file(pdf, "application/pdf", "kept",
                              small + ["keyword job-hold-until indefinite"])
        # Far enough ahead that a slow submission still finds the job held.
        due = int(time.time()) + 10
        until = time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(due))
        timed = app.print_file(pdf, "application/pdf", "timed",
                               small + ["dateTime job-hold-until-time " + until])
        check(app.jobs()[timed][0] == "pending-held", "the timed job was not held")
        app.wait_job(timed)
        check(os.path.getmtime(app.device_file("timed")) > due - 1, "the timed job printed early")
        # Other jobs start and end meanwhile: each end looks for work.
        app.wait_job(app.print_file(pdf, "application/pdf", "free", small))
        check(app.jobs()[kept][0] == "pending-held",
              "the job held indefinitely was released: %s" % (app.jobs()[kept],))
        app.job_request("Release-Job", kept)
        app.wait_job(kept)
        for name in ("kept", "timed", "free"):
            check(inspect(build, app.device_file(name)).count("PAGESTATUS=END") == 1,
                  "%s is incomplete" % name)
    finally:
        app.stop()


class Listener(threading.Thread):
    """A printer on a raw socket that appears late: it takes one connection and keeps its
    bytes."""

    def __init__(self, port):
        super().__init__(daemon=True)
        self.server = socket.socket()
        self.server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.server.bind(("127.0.0.1", port))
        self.server.listen(1)
        self.data = bytearray()

    def run(self):
        connection, _ = self.server.accept()
        with connection:
            while True:
                chunk = connection.recv(65536)
                if not chunk:
                    break
                self.data += chunk
        self.server.close()


def printer_reasons(app):
    out = app.ipptool(os.path.join(IPPTOOL_TESTS, "get-printer-attributes.test"), "-tv").stdout
    state = re.search(r"printer-state \(enum\) = (\w+)", out)
    reasons = re.search(r"printer-state-reasons \(.*?\) = (.*)", out)
    return (state and state.group(1), reasons and reasons.group(1))


def case_offline(build, work):
    """A socket:// printer that does not answer: the job waits (it is not lost) and the
    printer shows it is offline; when the printer answers, the job prints."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    app = App(build, work)
    try:
        app.start(device_uri="socket://127.0.0.1:%d" % port)
        pdf = os.path.join(work, "document.pdf")
        make_pdf(pdf, A4, 1)
        job = app.print_file(pdf, "application/pdf", "waiting")
        wait_for("the printer to show it is offline",
                 lambda: "offline" in (printer_reasons(app)[1] or ""))
        state = app.jobs()[job]
        check(state[0] in ("pending", "processing"), "the job did not wait: %s" % (state,))
        listener = Listener(port)
        listener.start()
        app.wait_job(job)
        listener.join(timeout=60)
        prn = os.path.join(work, "received.prn")
        with open(prn, "wb") as f:
            f.write(listener.data)
        inspect(build, prn)
        wait_for("the offline reason to clear",
                 lambda: "offline" not in (printer_reasons(app)[1] or "offline"))
    finally:
        app.stop()




def case_restart(build, work):
    """Printers and their defaults survive a restart through the state file."""
    root = tempfile.mkdtemp(prefix="app-", dir=work)
    app = App(build, work, root=root)
    try:
        app.start()
        app.request("Set-Printer-Attributes", [
            "ATTR name requesting-user-name alice", "GROUP printer-attributes-tag",
            "ATTR enum print-quality-default 5",
            "ATTR keyword media-default na_letter_8.5x11in"])
    finally:
        app.stop()
    again = App(build, work, root=root)
    try:
        again.start(add_printer=False)
        out = again.ipptool(os.path.join(IPPTOOL_TESTS, "get-printer-attributes.test"),
                            "-tv").stdout
        check("print-quality-default (enum) = high" in out, "print quality default lost")
        check("media-default (keyword) = na_letter_8.5x11in" in out, "media default lost")
        pdf = os.path.join(work, "document.pdf")
        make_pdf(pdf, A4, 2)
        again.wait_job(again.print_file(pdf, "application/pdf", "after-restart"))
        listing = inspect(build, again.device_file("after-restart"))
        # Letter at 1200 dpi is PAPER=CUSTOM from the plug-in, as with oxa print.
        check("PAPERWIDTH=10200" in listing and "RESOLUTION=1200" in listing,
              "the saved defaults were not applied:\n" + listing)
    finally:
        again.stop()


def case_load(build, work):
    """50 jobs submitted at once by a loop that waits for each reply (a job is whole when the
    next is sent, so the order is the job ids'): every job prints once and in that order, each
    device file is sound, and the server's peak memory stays within one job's budget above its
    idle size. The submissions meet the ends of jobs, where the library started jobs twice."""
    app = App(build, work)
    try:
        app.start()
        # Small jobs (two A6 pages at 300 dpi): the test is about many jobs at once.
        pdf = os.path.join(work, "document.pdf")
        make_pdf(pdf, (298, 420), 2)
        idle = peak_memory_kib(app.process.pid)
        budget = document_path_kib(build, pdf, "--paper", "a6", "--resolution", "300") + \
            SERVER_MEMORY_KIB
        names = ["load-%02d" % number for number in range(50)]

        def submit(name):
            return app.print_file(pdf, "application/pdf", name,
                                  ["keyword media iso_a6_105x148mm", "enum print-quality 3"])

        ids = {name: submit(name) for name in names}
        for job_id in sorted(ids.values()):
            app.wait_job(job_id)
        with open(app.log, errors="replace") as f:
            started = [int(n) for n in re.findall(r"\[Job (\d+)\] Starting print job\.",
                                                  f.read())]
        check(started == sorted(ids.values()),
              "the jobs were not started once each, oldest first: %s" % started)
        for name in names:
            listing = inspect(build, app.device_file(name))
            check(listing.count("PAGESTATUS=END") == 2, "%s is incomplete" % name)
        peak = peak_memory_kib(app.process.pid)
        print("server memory: idle peak %d KiB, after %d jobs %d KiB (budget %d KiB more)"
              % (idle, len(names), peak, budget))
        check(peak - idle <= budget, "the server grew past one job's budget")
    finally:
        app.stop()


def case_web_page(build, work):
    """Headless Chromium loads the printer's web page; the screenshot is a real page."""
    app = App(build, work)
    try:
        app.start()
        shot = os.path.join(build, "printer-app-web.png")
        if os.path.exists(shot):
            os.remove(shot)
        profile = tempfile.mkdtemp(prefix="chromium-", dir=work)
        run(["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
             "--no-first-run", "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--user-data-dir=" + profile, "--window-size=1024,900",
             "--screenshot=" + shot, "http://127.0.0.1:%d/%s" % (app.port, app.name)])
        check(os.path.getsize(shot) > 20000, "the screenshot is empty")
        page = run(["curl", "-sf", "http://127.0.0.1:%d/%s" % (app.port, app.name)]).stdout
        check("oxa reference printer" in page, "the printer page does not name the printer")
    finally:
        app.stop()


def case_cups_client(build, work):
    """A private CUPS scheduler adds the application's printer driverlessly and prints a PDF
    with duplex on Letter; the device file shows both."""
    app = App(build, work)
    cups = Cupsd(work)
    try:
        app.start()
        cups.start()
        run(["lpadmin", "-p", "app", "-E", "-v", app.uri, "-m", "everywhere"], env=cups.env)
        pdf = os.path.join(work, "document.pdf")
        make_pdf(pdf, LETTER, 3)
        os.chmod(pdf, 0o644)
        run(["lp", "-d", "app", "-t", "from-cups", "-o", "sides=two-sided-long-edge",
             "-o", "media=na_letter_8.5x11in", pdf], env=cups.env)
        wait_for("the job to pass through CUPS",
                 lambda: any(job[0] == "completed" for job in app.jobs().values()))
        names = [n for n in os.listdir(app.out) if n.endswith(".prn")]
        check(len(names) == 1, "device files: %s\n%s" % (names, cups.error_log()))
        listing = inspect(build, os.path.join(app.out, names[0]))
        for fragment in ("DUPLEX=ON", "BINDING=LONGEDGE", "PAPER=LETTER"):
            check(fragment in listing, "'%s' missing:\n%s" % (fragment, listing))
        check(listing.count("PAGESTATUS=START") == 4, "3 pages duplex are 4 sides")
    finally:
        cups.stop()
        app.stop()


CASES = {
    "cups-client": case_cups_client,
    "conformance": case_conformance,
    "print": case_print,
    "options": case_options,
    "cancel": case_cancel,
    "offline": case_offline,
    "restart": case_restart,
    "load": case_load,
    "holds": case_holds,
    "web-page": case_web_page,
}


def main():
    build = os.path.abspath(sys.argv[1])
    failed = []
    for name in sys.argv[2:]:
        work = tempfile.mkdtemp(prefix="oxa-app-test-")
        try:
            CASES[name](build, work)
            print("%s: passed" % name)
        except Failure as failure:
            print("%s: FAILED: %s" % (name, failure))
            failed.append(name)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
