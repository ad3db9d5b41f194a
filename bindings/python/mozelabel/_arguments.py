"""Argument checks made before a call reaches ctypes, so that a wrong type
is a TypeError that names the parameter rather than ctypes' "argument 3:
wrong type"."""
import functools
import inspect
from typing import Any, Callable, TypeVar

_Class = TypeVar("_Class", bound=type)


def _checked(function: Callable[..., Any], names: "list[str]") -> Callable[..., Any]:
    signature = inspect.signature(function)
    qualified = function.__qualname__

    @functools.wraps(function)
    def call(*args: Any, **kwargs: Any) -> Any:
        bound = signature.bind(*args, **kwargs)
        for name in names:
            if name not in bound.arguments:
                continue
            value = bound.arguments[name]
            if not isinstance(value, int):
                wanted = "a bool" if signature.parameters[name].annotation in (bool, "bool") else "an int"
                raise TypeError("{}() argument '{}' must be {}, not {}".format(
                    qualified, name, wanted, type(value).__name__))
        return function(*args, **kwargs)

    return call


def int_parameters_checked(cls: _Class) -> _Class:
    """Wraps each public method of the class that has parameters annotated
    ``int`` (or ``bool``, which is an int) with a check of their types."""
    for attribute, function in list(vars(cls).items()):
        if attribute.startswith("_") or not inspect.isfunction(function):
            continue
        names = [p.name for p in inspect.signature(function).parameters.values()
                 if p.annotation in (int, bool, "int", "bool")]
        if names:
            setattr(cls, attribute, _checked(function, names))
    return cls
