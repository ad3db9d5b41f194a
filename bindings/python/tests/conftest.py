"""Fixtures: the freshly built library (MOZELABEL_LIBRARY) and the virtual
printer of the mozelabel tool (MOZELABEL_CLI), one per test on a free
loopback port."""
import os
import pathlib
import re
import signal
import subprocess
import sys
import threading
import time
from typing import Iterator, List, Tuple

import pytest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent))

import mozelabel  # noqa: E402


def _built(env: str, *relative: str) -> str:
    value = os.environ.get(env)
    if value:
        return value
    top = HERE.parents[2]
    for path in relative:
        if (top / path).exists():
            return str(top / path)
    pytest.exit("{} is not set and no build was found: build the library first".format(env), 2)


@pytest.fixture(scope="session", autouse=True)
def library() -> str:
    path = _built("MOZELABEL_LIBRARY", "build/dev/lib/libmozelabel.so.1", "build/linux/lib/libmozelabel.so.1")
    mozelabel.load_library(path)
    mozelabel.set_message_language(mozelabel.Language.ENGLISH)
    return path


@pytest.fixture(scope="session")
def cli() -> str:
    return _built("MOZELABEL_CLI", "build/dev/bin/mozelabel", "build/linux/bin/mozelabel")


class VirtualPrinter:
    def __init__(self, cli: str, out: pathlib.Path, options: List[str]):
        self.out = out
        self.process = subprocess.Popen([cli, "serve", "--listen", "127.0.0.1:0", "--out", str(out)] + options,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        self.port = 0
        assert self.process.stdout is not None
        for line in self.process.stdout:
            m = re.match(r"listening on 127\.0\.0\.1:(\d+),", line)
            if m:
                self.port = int(m.group(1))
                break
        assert self.port, "the virtual printer did not start"
        self.setting = "NET,127.0.0.1,{}".format(self.port)

    def labels(self) -> List[pathlib.Path]:
        return sorted(self.out.glob("label-*.png"))

    def log(self) -> str:
        return (self.out / "vprinter.log").read_text(encoding="utf-8", errors="replace")

    def stop(self) -> None:
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        if self.process.stdout:
            self.process.stdout.close()


@pytest.fixture
def serve(cli: str, tmp_path: pathlib.Path) -> Iterator:
    """serve(*options) starts a virtual printer; all are stopped after the test."""
    started: List[VirtualPrinter] = []

    def start(*options: str) -> VirtualPrinter:
        out = tmp_path / "labels{}".format(len(started) + 1)
        out.mkdir()
        vp = VirtualPrinter(cli, out, list(options))
        started.append(vp)
        return vp

    yield start
    for vp in started:
        vp.stop()


@pytest.fixture
def vprinter(serve) -> VirtualPrinter:
    return serve()


def zbar(png: pathlib.Path, *options: str) -> List[str]:
    """zbarimg's readings, one "TYPE:data" per symbol."""
    result = subprocess.run(["zbarimg", "-q", "--nodbus"] + list(options) + [str(png)],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    return sorted(line for line in result.stdout.splitlines() if line)


@pytest.fixture
def file_printer(tmp_path: pathlib.Path) -> Iterator:
    """A printer whose port is a FILE port; .sent() is what it received."""
    path = tmp_path / "out.prn"

    class FilePrinter(mozelabel.Printer):
        def sent(self) -> bytes:
            return path.read_bytes()

    def make(model: str = "ML-310", encoding: str = "ascii") -> FilePrinter:
        p = FilePrinter(model, encoding=encoding)
        p.open("FILE," + str(path))
        made.append(p)
        return p

    made: List[FilePrinter] = []
    yield make
    for p in made:
        p.destroy()


def read_in_background(port: "mozelabel.Port", count: int = 10) -> Tuple[threading.Thread, list]:
    """Starts port.read(count) in another thread and gives it time to start
    waiting; the list receives the bytes read or the error raised."""
    outcome: list = []

    def read() -> None:
        try:
            outcome.append(port.read(count))
        except mozelabel.MozeError as e:
            outcome.append(e)

    reading = threading.Thread(target=read)
    reading.start()
    time.sleep(0.2)
    return reading, outcome
