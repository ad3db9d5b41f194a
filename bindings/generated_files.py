"""Writing the files the binding generators make, or checking that they
are current (the generators' --check, which the tests run)."""
import os
import sys


def write_or_check(outputs, check, top, generator):
    """Writes each (path, text) of outputs; with check, writes nothing and
    returns 1 when any file differs from its text, naming it and the
    generator that makes it. Returns 0 otherwise."""
    status = 0
    for path, text in outputs:
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    current = f.read()
            except FileNotFoundError:
                current = None
            if current != text:
                print("{} does not match the public headers: run {}".format(
                    os.path.relpath(path, top), generator), file=sys.stderr)
                status = 1
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8", newline="\n") as f:
                f.write(text)
    return status
