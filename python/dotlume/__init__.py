"""Dotlume for Python: the dot-matrix display, its animator and their descriptions.

    import dotlume
    d = dotlume.Display(width=300, height=60, lines=["Hello, <b>dots</b>"])
    d.save_png("hello.png")

The attributes of Display and Animator are the properties of the library's property table under
their snake_case names (AnimationDelay is animation_delay). Enumerations are enum.Enum classes
of this module whose members carry the table's names (PixelSize.pix2x2); a set is a frozenset
of them. Colours read as (r, g, b) and take (r, g, b), "#RRGGBB" or a colour name ("clLime"), as
descriptions and dotlume-render --set do; an int is refused (write 0xFF0000 as "#FF0000");
PixelOn reads None for no lit colour of its own. Lines and the script are lists of str, each
character within Latin-1.

Other sources of dots go on a display with Display.show: a CharacterLcd (driven by a
LiquidCrystal, by instructions or by a trace), a GraphicPanel fed with controller bytes, or a
FrameBuffer. A Picture is drawn on and imported from PNG and GIF files (import_image).
"""

import difflib as _difflib
import enum as _enum
import os as _os

from . import _dotlume
from ._dotlume import (Animator, ConvertError, DescriptionError, Display, Error, ImageError,
                       PropertyError, themes)
from ._dotlume import (BIN, DEC, HEX, OCT, CharacterLcd, FrameBuffer, FrameBufferError, GraphicPanel,
                       LiquidCrystal, Picture, Recording, TraceError, character_panels, framebuffer_size,
                       graphic_panels, import_animation, import_image, video_supported, webp_supported)

__all__ = ["Display", "Animator", "load", "dumps", "themes", "Error", "PropertyError",
           "DescriptionError", "ConvertError", "ImageError", "ResetMode",
           "CharacterLcd", "LiquidCrystal", "TraceError", "character_panels", "DEC", "HEX", "OCT", "BIN",
           "GraphicPanel", "graphic_panels", "FrameBuffer", "FrameBufferError", "framebuffer_size",
           "Picture", "import_image", "import_animation", "webp_supported", "video_supported", "Recording"]

# The loader refuses larger descriptions; a file is not read beyond it.
MAX_DESCRIPTION_SIZE = _dotlume._max_description_size

# Table names whose snake_case form would not read as Python.
_PYTHON_NAMES = {"VEDIridozav": "animator"}


def _snake(name):
    """AnimationDelay -> animation_delay, BitmapXOffset -> bitmap_x_offset."""
    if name in _PYTHON_NAMES:
        return _PYTHON_NAMES[name]
    out = []
    for i, c in enumerate(name):
        if c.isupper() and i > 0 and (name[i - 1].islower() or
                                      (i + 1 < len(name) and name[i + 1].islower())):
            out.append("_")
        out.append(c.lower())
    return "".join(out)


def _common_suffix(names):
    """The longest ending of every name that starts at a capital: AnimMode of two *AnimMode."""
    shortest = min(names, key=len)
    for start in range(len(shortest)):
        tail = shortest[start:]
        if tail[0].isupper() and all(n.endswith(tail) for n in names):
            return tail
    return shortest


def _make_enums():
    """One enum.Enum per list of value names in the tables, named for the properties using it."""
    users = {}
    for cls in ("TDotlume", "TVEDIridozav", "TLcdController"):
        for p in _dotlume._property_table(cls):
            if p["kind"] in ("Enumeration", "Set"):
                users.setdefault(tuple(p["values"]), []).append(p)
    enums = {}
    for values, props in users.items():
        names = [p["name"] for p in props]
        name = names[0] if len(names) == 1 else _common_suffix(names)
        if props[0]["kind"] == "Set" and name.endswith("s"):
            name = name[:-1]
        members = [(v.replace("-", "_"), v) for v in values]
        e = _enum.Enum(name, members, module=__name__)
        e.__str__ = lambda self: self.value
        for p in props:
            enums[p["name"]] = e
    return enums


_ENUMS = _make_enums()
for _e in sorted(set(_ENUMS.values()), key=lambda e: e.__name__):
    globals()[_e.__name__] = _e
    __all__.append(_e.__name__)
ResetMode = _enum.Enum("ResetMode", [(n, n) for n in _dotlume._reset_modes()], module=__name__)


def _table_property(prop):
    name, kind = prop["name"], prop["kind"]
    e = _ENUMS.get(name)
    if kind == "Enumeration":
        def fget(self):
            return e(self._get(name))
    elif kind == "Set":
        def fget(self):
            return frozenset(e(v) for v in self._get(name))
    else:
        def fget(self):
            return self._get(name)

    def fset(self, value):
        self._set(name, value)

    doc = f"{name} ({kind.lower()}"
    if kind == "Integer":
        doc += f", {prop['min']} to {prop['max']}"
    elif e is not None:
        doc += f" of {e.__name__}"
    return property(fget, fset, doc=doc + ")")


def _names(cls):
    return [n for n in dir(cls) if not n.startswith("_")]


def _did_you_mean(cls, name):
    """" (did you mean 'pixel_off'?)" for a name near one of cls's, else ""."""
    near = _difflib.get_close_matches(name, _names(cls), n=2, cutoff=0.75)
    if not near:
        return ""
    return " (did you mean " + " or ".join(repr(n) for n in near) + "?)"


def _no_attribute(cls, name):
    return AttributeError(f"{cls.__name__} has no attribute {name!r}{_did_you_mean(cls, name)}")


def _install(cls, table, default_name, first=()):
    """The table's properties on cls; first: keywords its constructor takes before the rest."""
    for prop in _dotlume._property_table(table):
        if prop["kind"] == "Reference":
            continue  # bound to the Python object itself
        setattr(cls, _snake(prop["name"]), _table_property(prop))
    init = cls.__init__

    def __init__(self, *args, **properties):
        if len(args) > len(first):
            takes = f"takes {first[0]!r} and properties by name" if first else "takes its properties by name"
            raise TypeError(f"{cls.__name__}() {takes}, not {len(args)} positional values")
        init(self, *args, **{k: properties.pop(k) for k in first if k in properties})
        self._adopt()  # the object holds its tree's Python side, which the collector sees
        for key, value in properties.items():
            if not hasattr(type(self), key):
                raise AttributeError(f"{cls.__name__} has no property {key!r}{_did_you_mean(cls, key)}")
            setattr(self, key, value)

    __init__.__doc__ = f"A new {cls.__name__} named {default_name!r}, with the properties given."
    cls.__init__ = __init__

    def __getattr__(self, name):  # only when no attribute has the name
        raise _no_attribute(cls, name)

    def __setattr__(self, name, value):
        if not hasattr(cls, name):
            raise _no_attribute(cls, name)
        object.__setattr__(self, name, value)

    cls.__getattr__ = __getattr__
    cls.__setattr__ = __setattr__


_install(Display, "TDotlume", "Dotlume1")
_install(Animator, "TVEDIridozav", "VEDIridozav1")
_install(CharacterLcd, "TLcdController", "Lcd1", first=("display",))
CharacterLcd.__init__.__doc__ = ("A new CharacterLcd named 'Lcd1' (in the tree of display, shown on it, when one is "
                                 "given), with the properties given.")
CharacterLcd.__repr__ = lambda self: f"<dotlume.CharacterLcd {self.name!r} {self.panel}>"
Display.__repr__ = lambda self: f"<dotlume.Display {self.name!r} {self.width}x{self.height}>"
Animator.__repr__ = lambda self: f"<dotlume.Animator {self.name!r} of {len(self.code)} lines>"

_reset = Display.reset


def _reset_display(self, mode=ResetMode.rmDisplayAndCode):
    """Resets the scroll offsets (rmDisplay), the script position (rmCode), or both."""
    _reset(self, mode.value if isinstance(mode, ResetMode) else mode)


Display.reset = _reset_display

_bitmap = Display.bitmap


def _set_bitmap(self, value):
    _bitmap.fset(self, value.rows() if isinstance(value, Picture) else value)


Display.bitmap = property(_bitmap.fget, _set_bitmap, doc=_bitmap.__doc__ + "; a one-bit Picture is taken too")


def _description_text(source):
    """The text of a description given as text (a str starting with "{", or bytes) or as a
    path, and the path or None."""
    if isinstance(source, (bytes, bytearray)):
        return bytes(source), None
    if isinstance(source, str) and source.lstrip().startswith("{"):
        return source, None
    path = _os.fspath(source)
    with open(path, "rb") as f:
        text = f.read(MAX_DESCRIPTION_SIZE + 1)
    if len(text) > MAX_DESCRIPTION_SIZE:
        raise DescriptionError(f"{path}: the description is larger than {MAX_DESCRIPTION_SIZE >> 20} MiB")
    return text, path


def load(source, display=None):
    """Loads a description (a path, or its text) into a tree of its own, and returns its first
    display, or the one named display. The tree's other components are in .components."""
    text, path = _description_text(source)
    try:
        return _dotlume._load(text, display, path or "")
    except DescriptionError as e:
        if path is None:
            raise
        named = DescriptionError(f"{path}: {e}")
        named.__dict__.update(e.__dict__)  # the place stays
        raise named from None


def dumps(display):
    """The description of display, its tree and its animator, as text for load()."""
    return display.dumps()
