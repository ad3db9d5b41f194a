"""The enums come from the public header, and drift is caught."""
import pathlib
import subprocess
import sys

TOP = pathlib.Path(__file__).resolve().parents[3]
GENERATOR = TOP / "bindings" / "generate_constants.py"
HEADER = TOP / "include" / "mozelabel" / "moze_constants.h"


def check(header: pathlib.Path) -> subprocess.CompletedProcess:
    return subprocess.run([sys.executable, str(GENERATOR), "--check", "--header", str(header)],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def test_the_generated_files_match_the_header():
    result = check(HEADER)
    assert result.returncode == 0, result.stdout


def test_a_constant_added_changed_or_removed_is_caught(tmp_path):
    text = HEADER.read_text(encoding="utf-8")
    variants = [
        text.replace("#define MOZE_SN_SIZE 32", "#define MOZE_SN_SIZE 32\n#define MOZE_ERR_NEW_CODE (-999)"),
        text.replace("#define MOZE_ERR_NOT_OPEN (-309)", "#define MOZE_ERR_NOT_OPEN (-319)"),
        text.replace("#define MOZE_ROTATE_270 3\n", ""),
    ]
    for i, variant in enumerate(variants):
        assert variant != text
        header = tmp_path / "moze_constants{}.h".format(i)
        header.write_text(variant, encoding="utf-8")
        result = check(header)
        assert result.returncode == 1
        assert "_constants.py does not match" in result.stdout
        assert "Constants.g.cs does not match" in result.stdout

