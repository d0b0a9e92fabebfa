"""The printer application under test: started on a free loopback port with private folders,
driven by real clients (ipptool, the application's own sub-commands), stopped at the end.

Also the documents the tests print (a PDF written here, a JPEG made by ImageMagick, PWG raster
made by cupsfilter) and the comparison of a device file's pages with an independent rendering.
"""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time

DEADLINE = 120  # seconds any state the tests wait for may take on a loaded machine


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(args, env=None, cwd=None, check_rc=True):
    result = subprocess.run(args, env=env, cwd=cwd, capture_output=True, text=True)
    if check_rc and result.returncode != 0:
        raise Failure("%s failed (%d):\n%s%s" % (" ".join(map(str, args)), result.returncode,
                                                  result.stdout[-4000:], result.stderr[-4000:]))
    return result


def wait_for(what, predicate, deadline=DEADLINE):
    """Polls `predicate` until it answers a true value; fails with `what` after the deadline."""
    end = time.monotonic() + deadline
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.2)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class App:
    """One oxa-printer-app server with its own state, spool, socket and device folder."""

    def __init__(self, build, work, root=None, name="oxa"):
        self.build = build
        self.program = os.path.join(build, "oxa-printer-app")
        self.root = root or tempfile.mkdtemp(prefix="app-", dir=work)
        self.out = os.path.join(self.root, "out")
        os.makedirs(self.out, exist_ok=True)
        self.port = free_port()
        self.name = name
        # PAPPL keeps the state file, its socket and the spool under SNAP_COMMON when it is set.
        self.env = dict(os.environ, SNAP_COMMON=self.root, TMPDIR=self.root)
        self.process = None

    @property
    def uri(self):
        return "ipp://127.0.0.1:%d/ipp/print" % self.port

    @property
    def log(self):
        return os.path.join(self.root, "server.log")

    def command(self, *args, check_rc=True):
        return run([self.program, *args], env=self.env, check_rc=check_rc)

    def start(self, device_uri=None, add_printer=True):
        self.process = subprocess.Popen(
            [self.program, "server", "-o", "server-port=%d" % self.port,
             "-o", "log-file=" + self.log, "-o", "log-level=info"],
            env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Not through a sub-command: one that finds no server starts a private one.
        wait_for("the server to listen", lambda: self.listening() or
                 self.process.poll() is not None)
        check(self.process.poll() is None, "the server ended at start:\n" + self.log_text())
        if add_printer:
            self.command("add", "-d", self.name, "-m", "oxa",
                         "-v", device_uri or "file://" + self.out)

    def listening(self):
        if not os.path.exists(os.path.join(self.root, "oxa-printer-app.sock")):
            return False
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", self.port)) == 0

    def stop(self):
        if self.process is None:
            return
        self.command("shutdown", check_rc=False)
        try:
            self.process.wait(timeout=DEADLINE)
        except subprocess.TimeoutExpired:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
            raise Failure("the server did not shut down")
        finally:
            self.process = None

    def log_text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()[-6000:]
        except OSError:
            return ""

    def ipptool(self, test, *args, uri=None, cwd=None, check_rc=True):
        return run(["ipptool", "-T", "60", *args, uri or self.uri, test], cwd=cwd,
                   check_rc=check_rc)

    def request(self, operation, lines, *args, check_rc=True):
        """One `operation` on the printer through ipptool -tv: the operation attributes every
        request carries, then `lines` of the test file; it must succeed."""
        test = "\n".join(["{", '    NAME "%s"' % operation, "    OPERATION " + operation,
                          "    GROUP operation-attributes-tag",
                          "    ATTR charset attributes-charset utf-8",
                          "    ATTR naturalLanguage attributes-natural-language en",
                          "    ATTR uri printer-uri $uri"] +
                         ["    " + line for line in lines] +
                         ["    STATUS successful-ok", "}", ""])
        handle, path = tempfile.mkstemp(suffix=".test", dir=self.root)
        try:
            with os.fdopen(handle, "w") as f:
                f.write(test)
            return self.ipptool(path, "-tv", *args, check_rc=check_rc)
        finally:
            os.remove(path)

    def job_request(self, operation, job_id, check_rc=True):
        """Cancel-Job, Release-Job and the like on one job, as the user who printed it."""
        return self.request(operation, ["ATTR integer job-id %d" % job_id,
                                        "ATTR name requesting-user-name alice"],
                            check_rc=check_rc)

    def jobs(self):
        """{job-id: (state, name, message)} of every job, through Get-Jobs."""
        out = self.request("Get-Jobs", [
            "ATTR keyword which-jobs all",
            "ATTR keyword requested-attributes job-id,job-state,job-name,job-state-message"]).stdout
        jobs = {}
        for block in out.split("-- separator --"):
            ident = re.search(r"job-id \(integer\) = (\d+)", block)
            state = re.search(r"job-state \(enum\) = ([\w-]+)", block)
            if ident and state:
                name = re.search(r"job-name \(nameWithoutLanguage\) = (.*)", block)
                message = re.search(r"job-state-message \(textWithoutLanguage\) = (.*)", block)
                jobs[int(ident.group(1))] = (state.group(1), name and name.group(1),
                                             message and message.group(1))
        return jobs

    def wait_job(self, job_id, states=("completed",)):
        def done():
            job = self.jobs().get(job_id)
            if job and job[0] in ("completed", "canceled", "aborted"):
                return job
            return None

        job = wait_for("job %d to end" % job_id, done)
        check(job[0] in states, "job %d ended %s (%s)\n%s" % (job_id, job[0], job[2],
                                                             self.log_text()))
        return job

    def print_file(self, path, fmt, job_name, attributes=(), user="alice"):
        """Print-Job through ipptool; answers the job id."""
        lines = ["ATTR name requesting-user-name " + user, "ATTR name job-name " + job_name,
                 "ATTR mimeMediaType document-format " + fmt, "GROUP job-attributes-tag"]
        lines += ["ATTR " + attribute for attribute in attributes]
        lines += ["FILE $filename", "STATUS server-error-busy REPEAT-MATCH",
                  "EXPECT job-id OF-TYPE integer"]
        out = self.request("Print-Job", lines, "-f", path).stdout
        return int(re.search(r"job-id \(integer\) = (\d+)", out).group(1))

    def device_file(self, job_name):
        return os.path.join(self.out, job_name + ".prn")


# --- Documents -------------------------------------------------------------------------------

def write_pdf(path, pages):
    """A PDF of `pages`: (width, height in points, content stream) each; Helvetica as F1."""
    objects = ["<< /Type /Catalog /Pages 2 0 R >>", None,
               "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    kids = []
    for width, height, content in pages:
        data = content.encode("latin-1")
        objects.append("<< /Length %d >>\nstream\n%s\nendstream" % (len(data), content))
        contents = len(objects)
        objects.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %s %s] /Contents %d 0 R "
                       "/Resources << /Font << /F1 3 0 R >> >> >>" % (width, height, contents))
        kids.append("%d 0 R" % len(objects))
    objects[1] = "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join(kids), len(kids))
    out = b"%PDF-1.4\n"
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += ("%d 0 obj\n%s\nendobj\n" % (number, body)).encode("latin-1")
    xref = len(out)
    out += ("xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)).encode()
    for offset in offsets:
        out += ("%010d 00000 n \n" % offset).encode()
    out += ("trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n"
            % (len(objects) + 1, xref)).encode()
    with open(path, "wb") as f:
        f.write(out)


def test_page(width, height, number):
    """Text, lines, solid and gray areas: what a printed page shows; the solid area moves with
    the page number, so that pages can be told apart."""
    label = "Page %d" % number
    ops = ["BT /F1 36 Tf 60 %d Td (%s) Tj ET" % (height - 100, label),
           "BT /F1 14 Tf 60 %d Td (The quick brown fox jumps over the lazy dog 0123456789) Tj ET"
           % (height - 140),
           "0 g %d %d 200 120 re f" % (60 + (number - 1) % 2 * 280, height - 320)]
    for i in range(8):  # a gray ramp, white to black
        ops.append("%.3f g %d %d 50 80 re f" % (1 - i / 7, 60 + i * 55, height - 460))
    ops.append("2 w 0 G 60 100 m %d %d l S" % (width - 60, height - 500))
    return (width, height, "\n".join(ops))


A4 = (595, 842)
LETTER = (612, 792)


def make_pdf(path, size=A4, count=2):
    write_pdf(path, [test_page(size[0], size[1], i + 1) for i in range(count)])


def make_pwg(pdf, path, dpi=600, paper="A4"):
    """PWG raster (8-bit gray) of a PDF, as a client that renders would send it."""
    with open(path, "wb") as out:
        result = subprocess.run(
            ["cupsfilter", "-m", "image/pwg-raster", "-o", "print-color-mode=monochrome",
             "-o", "Resolution=%ddpi" % dpi, "-o", "PageSize=" + paper, pdf], stdout=out,
            stderr=subprocess.PIPE)
    check(result.returncode == 0 and os.path.getsize(path) > 0,
          "cupsfilter could not make PWG raster: " + result.stderr.decode(errors="replace"))


def read_pgm(path):
    """(width, height, rows) of a binary PGM (P5, 8-bit), as pdftoppm -gray writes it."""
    with open(path, "rb") as f:
        data = f.read()
    fields = data.split(maxsplit=4)
    check(fields[0] == b"P5" and fields[3] == b"255", path + " is not an 8-bit PGM")
    width, height = int(fields[1]), int(fields[2])
    pixels = fields[4]
    return width, height, [pixels[y * width:(y + 1) * width] for y in range(height)]


def urf_line(row):
    """One Apple raster line: no repeat, then runs of equal pixels of up to 128 each."""
    out = bytearray([0])
    at = 0
    while at < len(row):
        value = row[at]
        end = at + 1
        while end < len(row) and end - at < 128 and row[end] == value:
            end += 1
        out += bytes([end - at - 1, value])
        at = end
    return bytes(out)


def make_urf(pdf, path, dpi=600):
    """Apple raster (8-bit sGray) of a PDF's pages from pdftoppm -gray, as an iOS client would
    send it: the file header, then per page its 32-byte header and lines of runs."""
    folder = path + ".pages"
    os.makedirs(folder, exist_ok=True)
    run(["pdftoppm", "-gray", "-r", str(dpi), pdf, os.path.join(folder, "page")])
    pages = sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".pgm"))
    with open(path, "wb") as out:
        out.write(b"UNIRAST\0" + len(pages).to_bytes(4, "big"))
        for page in pages:
            width, height, rows = read_pgm(page)
            # bits per pixel, colour space (sGray), duplex, quality, 8 reserved, width,
            # height, resolution, 8 reserved
            out.write(bytes([8, 0, 1, 4]) + bytes(8) + width.to_bytes(4, "big") +
                      height.to_bytes(4, "big") + dpi.to_bytes(4, "big") + bytes(8))
            blank = urf_line(bytes([255]) * width)
            for row in rows:
                out.write(blank if row.count(255) == width else urf_line(row))
    shutil.rmtree(folder, ignore_errors=True)


def make_png(pdf, path, dpi=150):
    """A PNG of the PDF's first page."""
    stem = os.path.splitext(path)[0]
    run(["pdftoppm", "-png", "-singlefile", "-f", "1", "-l", "1", "-r", str(dpi), pdf, stem])
    check(os.path.exists(stem + ".png"), "pdftoppm made no PNG")


def make_jpeg(path):
    run(["convert", "-size", "1200x800", "gradient:white-black", "-fill", "black",
         "-draw", "rectangle 100,100 500,400", path])


# --- Pages ------------------------------------------------------------------------------------

def read_pbm(path):
    """(width, height, rows of bytes) of a binary PBM (P4)."""
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    pos = 0
    while len(fields) < 3:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    check(fields[0] == b"P4", path + " is not a binary PBM")
    width, height = int(fields[1]), int(fields[2])
    pos += 1
    stride = (width + 7) // 8
    return width, height, [data[pos + y * stride:pos + (y + 1) * stride] for y in range(height)]


def ink_map(path, block):
    """The share of black dots in every block x block square of a PBM page."""
    width, height, rows = read_pbm(path)
    bw = block // 8
    cols = (width // 8) // bw
    grid = []
    for top in range(0, height - block + 1, block):
        counts = [0] * cols
        for row in rows[top:top + block]:
            for c in range(cols):
                chunk = row[c * bw:(c + 1) * bw]
                counts[c] += sum(bin(b).count("1") for b in chunk)
        grid.append([n / float(block * block) for n in counts])
    return width, height, grid


def page_difference(printed, reference, block=48):
    """Mean difference of ink per block (0 same ... 1 opposite) and the pages' sizes."""
    pw, ph, pgrid = ink_map(printed, block)
    rw, rh, rgrid = ink_map(reference, block)
    rows = min(len(pgrid), len(rgrid))
    cols = min(len(pgrid[0]), len(rgrid[0]))
    total = sum(abs(pgrid[y][x] - rgrid[y][x]) for y in range(rows) for x in range(cols))
    ink = sum(pgrid[y][x] for y in range(rows) for x in range(cols))
    return total / (rows * cols), ink / (rows * cols), (pw, ph), (rw, rh)


def decode(build, prn, folder):
    run([os.path.join(build, "oxa"), "inspect", prn])
    os.makedirs(folder, exist_ok=True)
    run([os.path.join(build, "oxa"), "decode", prn, "-o", folder])
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".pbm"))


def reference_pages(pdf, folder, dpi=600):
    os.makedirs(folder, exist_ok=True)
    run(["pdftoppm", "-mono", "-r", str(dpi), pdf, os.path.join(folder, "ref")])
    return sorted(os.path.join(folder, n) for n in os.listdir(folder) if n.endswith(".pbm"))


def inspect(build, prn):
    return run([os.path.join(build, "oxa"), "inspect", prn]).stdout


def cleanup(path):
    shutil.rmtree(path, ignore_errors=True)


class Cupsd:
    """A private CUPS scheduler: its own configuration, spool and logs under `root`, a loopback
    port and a domain socket; the machine's own CUPS is not touched."""

    def __init__(self, work):
        self.root = tempfile.mkdtemp(prefix="cups-", dir=work)
        # Filters run as lp: they must reach the spool through the test's folders.
        for folder in (work, self.root):
            os.chmod(folder, 0o755)
        self.port = free_port()
        self.socket = os.path.join(self.root, "cups.sock")
        self.process = None

    def start(self):
        for name in ("conf", "spool", "spool/tmp", "cache", "state", "log"):
            os.makedirs(os.path.join(self.root, name), exist_ok=True)
        os.chmod(os.path.join(self.root, "spool"), 0o1777)
        os.chmod(os.path.join(self.root, "spool/tmp"), 0o1777)
        files = os.path.join(self.root, "cups-files.conf")
        with open(files, "w") as f:
            f.write(CUPS_FILES % {"root": self.root})
        conf = os.path.join(self.root, "cupsd.conf")
        with open(conf, "w") as f:
            f.write(CUPSD_CONF % {"port": self.port, "socket": self.socket})
        self.process = subprocess.Popen(["cupsd", "-f", "-c", conf, "-s", files],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        def listening():
            check(self.process.poll() is None, "cupsd ended: %s" % self.error_log())
            with socket.socket() as s:
                return s.connect_ex(("127.0.0.1", self.port)) == 0

        wait_for("cupsd to listen", listening)

    @property
    def env(self):
        return dict(os.environ, CUPS_SERVER=self.socket)

    def error_log(self):
        try:
            with open(os.path.join(self.root, "log", "error_log"), errors="replace") as f:
                return f.read()[-4000:]
        except OSError:
            return ""

    def stop(self):
        if self.process is not None:
            self.process.terminate()
            try:
                self.process.wait(timeout=DEADLINE)
            finally:
                self.process = None


CUPS_FILES = """ServerRoot %(root)s/conf
RequestRoot %(root)s/spool
TempDir %(root)s/spool/tmp
CacheDir %(root)s/cache
StateDir %(root)s/state
ErrorLog %(root)s/log/error_log
AccessLog %(root)s/log/access_log
PageLog %(root)s/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
User lp
Group lp
SystemGroup root
"""

CUPSD_CONF = """Listen 127.0.0.1:%(port)d
Listen %(socket)s
LogLevel info
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow from 127.0.0.1
  Allow from @LOCAL
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
"""
