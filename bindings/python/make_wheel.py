#!/usr/bin/env python3
"""Builds a wheel of the package that carries a copy of the C library,
offline, from a scratch copy of this folder:

    make_wheel.py --library build/release/lib/libmozelabel.so.1 --out dist/

(build/release is the build scripts/demo makes; any build's lib/ will do.)

The library lands in mozelabel/_lib/ (libmozelabel.so.1 on Linux), where
the package looks before the system's. `cmake --install` runs this when the
build is configured with -DMOZE_PYTHON_WHEEL=ON.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main() -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--library", required=True, help="the built libmozelabel.so.1")
    ap.add_argument("--out", required=True, help="folder for the wheel")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="mozelabel-wheel-") as scratch:
        src = os.path.join(scratch, "src")
        shutil.copytree(HERE, src, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "tests",
                                                                 "_lib", "dist"))
        native = os.path.join(src, "mozelabel", "_lib")
        os.makedirs(native)
        shutil.copyfile(args.library, os.path.join(native, "libmozelabel.so.1"))
        env = dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_ROOT_USER_ACTION="ignore")
        env.pop("LD_PRELOAD", None)
        result = subprocess.run([sys.executable, "-m", "pip", "wheel", "--no-deps", "--no-index",
                                 "--no-build-isolation", "-w", os.path.abspath(args.out), src], cwd=scratch, env=env)
        return result.returncode


if __name__ == "__main__":
    sys.exit(main())
