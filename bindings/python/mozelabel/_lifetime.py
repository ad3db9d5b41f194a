"""The release rules the handle classes share."""
import weakref
from typing import Any, Callable, Optional, TypeVar

_Self = TypeVar("_Self", bound="Releasable")


class Releasable:
    """A wrapper whose ``destroy()`` releases a library handle: usable in a
    ``with`` block, and released when garbage-collected (or at interpreter
    exit) if nobody did."""

    _finalizer: Optional[weakref.finalize] = None

    def destroy(self) -> None:  # pragma: no cover - every subclass defines it
        raise NotImplementedError

    def _own(self, handle: Optional[int], release: Callable[[int], Any]) -> None:
        """Has release(handle) run once the wrapper is collected, unless
        destroy() released the handle first. The finalizer holds the handle
        and the function, never the wrapper."""
        if handle is not None:
            self._finalizer = weakref.finalize(self, release, handle)

    def _disown(self) -> None:
        """destroy() releases the handle itself: the collector must not."""
        if self._finalizer is not None:
            self._finalizer.detach()

    def __enter__(self: _Self) -> _Self:
        return self

    def __exit__(self, *exc: object) -> None:
        self.destroy()
