"""A wheel that carries a copy of the C library is a platform wheel (any
Python 3, no ABI, this platform); without one the package is pure Python."""
import os

from setuptools import setup
from setuptools.dist import Distribution

HERE = os.path.dirname(os.path.abspath(__file__))


def bundles_library() -> bool:
    native = os.path.join(HERE, "mozelabel", "_lib")
    return any(files for _, _, files in os.walk(native))


class LibraryDistribution(Distribution):
    def has_ext_modules(self) -> bool:
        return bundles_library()


cmdclass = {}
try:
    from wheel.bdist_wheel import bdist_wheel
except ImportError:  # without the wheel package there is no tag to set
    bdist_wheel = None

if bdist_wheel is not None:
    class PlatformWheel(bdist_wheel):
        def get_tag(self):
            python, abi, platform = super().get_tag()
            return ("py3", "none", platform) if bundles_library() else (python, abi, platform)

    cmdclass["bdist_wheel"] = PlatformWheel

setup(distclass=LibraryDistribution, cmdclass=cmdclass)
