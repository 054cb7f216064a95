#!/usr/bin/env python3
"""Peak memory of the tool reading one large answer: a loopback server answers
every POST with one document of SIZE bytes (default 63 MiB, under the
client's 64 MiB limit), and the tool calls it once in direct mode, printing
lines and then --json. The figure is the rise of the tool's peak resident
size over the same call answered by a small document, so the program's own
memory (libraries, code) is left out.

    answer_memory.py BUILD_DIR [SIZE]

Answers: a GetStatusByApikey array of small integers, and a RemainCreditByApiKey
whose status text is the whole size, in Persian (two bytes a character) and
in ASCII.
"""
import http.server
import os
import socketserver
import subprocess
import tempfile
import sys

build = sys.argv[1]
size = int(sys.argv[2]) if len(sys.argv) > 2 and sys.argv[1] != "--serve" else 63 << 20
tool = os.path.join(build, "src/cli/tolumbra")
NS = "http://api.tolumbra.com/webservices/"
HEAD = ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope '
        'xmlns:soap="http://schemas.xmlsoap.org/soap/envelope/"><soap:Body>')
TAIL = '</soap:Body></soap:Envelope>'


def status_answer(total):
    head = HEAD + '<GetStatusByApikeyResponse xmlns="%s"><GetStatusByApikeyResult>' % NS
    tail = ('</GetStatusByApikeyResult><status>0</status><statusmessage>OK</statusmessage>'
            '</GetStatusByApikeyResponse>' + TAIL)
    item = b'<int>3</int>'
    frame = len(head.encode()) + len(tail.encode())
    count = max(0, (total - frame) // len(item))
    pad = max(0, total - frame - count * len(item))
    return head.encode() + item * count + b' ' * pad + tail.encode()


def credit_answer(total, word='تایید'.encode()):
    head = (HEAD + '<RemainCreditByApiKeyResponse xmlns="%s"><RemainCreditByApiKeyResult>1500'
            '</RemainCreditByApiKeyResult><status>0</status><statusmessage>' % NS).encode()
    tail = ('</statusmessage></RemainCreditByApiKeyResponse>' + TAIL).encode()
    room = max(0, total - len(head) - len(tail))
    text = word * (room // len(word))
    return head + text + b'x' * (room - len(text)) + tail


ANSWERS = {
    "items": status_answer,
    "persian": credit_answer,
    "ascii": lambda total: credit_answer(total, b'accepted '),
}


class Handler(http.server.BaseHTTPRequestHandler):
    """POST /KIND/SIZE is answered by that answer of SIZE bytes."""
    protocol_version = "HTTP/1.1"
    made = {}

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        _, kind, total = self.path.split("/")
        key = (kind, int(total))
        if key not in self.made:
            self.made.clear()
            self.made[key] = ANSWERS[kind](int(total))
        body = self.made[key]
        self.send_response(200)
        self.send_header("Content-Type", "text/xml; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def peak_kib(url, operation, json):
    args = [tool, "--endpoint", url, "--timeout", "60"] + (["--json"] if json else [])
    args += [operation, "apikey=bench-key-0001"]
    if operation == "GetStatusByApikey":
        args.append("messageid=1")
    with tempfile.TemporaryFile() as errors:
        pid = os.posix_spawn(tool, args, os.environ,
                             file_actions=[(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
                                           (os.POSIX_SPAWN_DUP2, errors.fileno(), 2)])
        _, status, usage = os.wait4(pid, 0)
        if os.waitstatus_to_exitcode(status) != 0:
            errors.seek(0)
            sys.exit("answer_memory: %s failed: %s" % (operation, errors.read().decode(errors="replace")))
    return usage.ru_maxrss


def serve():
    server = socketserver.TCPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def main():
    # The answers are made and served by a process of their own: a child's
    # peak resident size starts at its parent's (Linux counts the parent's
    # peak at exec), so this one must stay small.
    server = subprocess.Popen([sys.executable, __file__, "--serve"], stdout=subprocess.PIPE, text=True)
    try:
        base = "http://127.0.0.1:%s" % server.stdout.readline().strip()
        print("answer of %.1f MiB; peak rise over a small answer (MiB) and times the answer's size" %
              (size / (1 << 20)))
        print("%-28s %10s %10s %8s %8s" % ("answer", "lines", "--json", "x", "x json"))
        for name, kind, operation in (("GetStatusByApikey items", "items", "GetStatusByApikey"),
                                      ("Persian status text", "persian", "RemainCreditByApiKey"),
                                      ("ASCII status text", "ascii", "RemainCreditByApiKey")):
            small = [peak_kib("%s/%s/4096" % (base, kind), operation, j) for j in (False, True)]
            large = [peak_kib("%s/%s/%d" % (base, kind, size), operation, j) for j in (False, True)]
            rise = [(l - s) / 1024 for l, s in zip(large, small)]
            ratio = [r * (1 << 20) / size for r in rise]
            print("%-28s %10.1f %10.1f %8.2f %8.2f" % (name, rise[0], rise[1], ratio[0], ratio[1]),
                  flush=True)
    finally:
        server.terminate()
        server.wait()


if len(sys.argv) > 1 and sys.argv[1] == "--serve":
    serve()
else:
    main()
