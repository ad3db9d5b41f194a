"""The package installs offline with pip, and a wheel can carry the library."""
import os
import pathlib
import shutil
import subprocess
import sys
import zipfile

import mozelabel

SOURCE = pathlib.Path(__file__).resolve().parents[1]


def source_copy(tmp_path: pathlib.Path) -> pathlib.Path:
    # pip builds in the source folder; a copy keeps the tree clean.
    src = tmp_path / "src"
    shutil.copytree(SOURCE, src, ignore=shutil.ignore_patterns("__pycache__", "build", "*.egg-info", "tests",
                                                               "_lib"))
    return src


def pip(*args: str, cwd: pathlib.Path) -> subprocess.CompletedProcess:
    env = dict(os.environ, PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INDEX="1", PIP_ROOT_USER_ACTION="ignore")
    env.pop("LD_PRELOAD", None)     # pip needs no sanitizer runtime
    return subprocess.run([sys.executable, "-m", "pip"] + list(args), cwd=cwd, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def test_pip_installs_the_package_offline(tmp_path, library):
    src = source_copy(tmp_path)
    target = tmp_path / "site"
    result = pip("install", "--no-build-isolation", "--target", str(target), str(src), cwd=tmp_path)
    assert result.returncode == 0, result.stdout
    installed = sorted(p.name for p in (target / "mozelabel").iterdir() if p.name != "__pycache__")
    assert installed == sorted(p.name for p in (SOURCE / "mozelabel").iterdir()
                               if p.name not in ("__pycache__", "_lib"))
    assert "py.typed" in installed
    env = dict(os.environ, PYTHONPATH=str(target), MOZELABEL_LIBRARY=library)
    out = subprocess.run([sys.executable, "-c", "import mozelabel; print(mozelabel.__file__, mozelabel.version())"],
                         cwd=tmp_path, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert out.stdout.split() == [str(target / "mozelabel" / "__init__.py"), "1210"]


def wheel_of(src: pathlib.Path, tmp_path: pathlib.Path) -> pathlib.Path:
    out = tmp_path / "wheels"
    out.mkdir(parents=True)
    result = pip("wheel", "--no-deps", "--no-build-isolation", "-w", str(out), str(src), cwd=tmp_path)
    assert result.returncode == 0, result.stdout
    (wheel,) = out.glob("*.whl")
    return wheel


def test_a_wheel_is_pure_unless_it_carries_the_library(tmp_path, library):
    pure = wheel_of(source_copy(tmp_path), tmp_path / "pure")
    assert pure.name == "mozelabel-{}-py3-none-any.whl".format(mozelabel.__version__)
    with zipfile.ZipFile(pure) as z:
        assert not [n for n in z.namelist() if "mozelabel/_lib/" in n]

    out = tmp_path / "carrying"
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    result = subprocess.run([sys.executable, str(SOURCE / "make_wheel.py"), "--library", library, "--out", str(out)],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert result.returncode == 0, result.stdout
    (carrying,) = out.glob("*.whl")
    assert carrying.name.startswith("mozelabel-{}-py3-none-linux_".format(mozelabel.__version__))
    with zipfile.ZipFile(carrying) as z:
        assert "mozelabel/_lib/libmozelabel.so.1" in z.namelist()
        assert "mozelabel/py.typed" in z.namelist()
        assert not [n for n in z.namelist() if "/tests/" in n]
        z.extractall(tmp_path / "site")
    # Installed from the wheel, the package finds its own copy first.
    env = dict(os.environ)
    env.pop("MOZELABEL_LIBRARY", None)
    env["PYTHONPATH"] = str(tmp_path / "site")
    out = subprocess.run([sys.executable, "-c", "import mozelabel; print(mozelabel.version(), mozelabel.library_path())"],
                         cwd=tmp_path, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert out.stdout.split() == ["1210", str(tmp_path / "site" / "mozelabel" / "_lib" / "libmozelabel.so.1")]


def test_a_fresh_venv_installs_the_package_as_readme_says(tmp_path, library):
    # python3 -m venv --system-site-packages venv
    # venv/bin/pip install --no-build-isolation bindings/python
    # with Debian's python3-venv, python3-setuptools and python3-wheel.
    venv = tmp_path / "venv"
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    made = subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert made.returncode == 0, made.stdout
    env.update(PIP_DISABLE_PIP_VERSION_CHECK="1", PIP_NO_INDEX="1", PIP_ROOT_USER_ACTION="ignore")
    installed = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation",
                                str(source_copy(tmp_path))], cwd=tmp_path, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    assert installed.returncode == 0, installed.stdout
    # The import loads the library, which (sanitized) needs its runtime first.
    env = dict(os.environ, MOZELABEL_LIBRARY=library)
    out = subprocess.run([str(venv / "bin" / "python"), "-c",
                          "import mozelabel; print(mozelabel.__file__, mozelabel.version())"],
                         cwd=tmp_path, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    (site,) = (venv / "lib").glob("python3*/site-packages")
    assert out.stdout.split() == [str(site / "mozelabel" / "__init__.py"), "1210"], out.stdout
