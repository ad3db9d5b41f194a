"""The release rules the handle classes share."""
from typing import TypeVar

_Self = TypeVar("_Self", bound="Releasable")


class Releasable:
    """A wrapper whose ``destroy()`` releases a library handle: usable in a
    ``with`` block, and released when garbage-collected if nobody did."""

    def destroy(self) -> None:  # pragma: no cover - every subclass defines it
        raise NotImplementedError

    def __enter__(self: _Self) -> _Self:
        return self

    def __exit__(self, *exc: object) -> None:
        self.destroy()

    def __del__(self) -> None:
        try:
            self.destroy()
        except Exception:
            pass
