"""The table's properties as Python attributes: names, enumerations, colours, bad values."""
import gc

import pytest

import dotlume
from dotlume import Display, Animator


def test_every_table_property_is_an_attribute_under_its_python_name():
    d, a = Display(), Animator()
    for name in ("animation_delay", "bitmap_x_offset", "lines_anim_mode", "pixel_on", "special_effects",
                 "theme", "dot_style", "character_cells", "font", "lines", "bitmap", "hint", "tag"):
        assert hasattr(d, name), name
    for name in ("code", "code_error_found", "current_line"):
        assert hasattr(a, name), name
    assert d.animator is None


def test_enumerations_are_built_from_the_value_names():
    assert [m.value for m in dotlume.PixelShape] == ["psSquare", "psRound"]
    assert dotlume.PixelSize.pix2x2.value == "pix2x2" and len(dotlume.PixelSize) == 17
    assert [m.value for m in dotlume.SpecialEffect][:2] == ["spBlink", "spBold"]
    # Two properties of one list of names share one enumeration.
    assert Display().lines_anim_mode is dotlume.AnimMode.amDynamic
    assert dotlume.Theme.led_amber.value == "led-amber"
    assert [name for name, _ in dotlume.themes()][0] == "classic"


@pytest.mark.parametrize("attr, value, expected", [
    ("animation_delay", 40, 40),
    ("animation_delay", 2**32 - 1, 2**32 - 1),
    ("intensity", -128, -128),
    ("animation_repeating", True, True),
    ("pixel_size", dotlume.PixelSize.pix4x4, dotlume.PixelSize.pix4x4),
    ("pixel_size", "pix3x3", dotlume.PixelSize.pix3x3),
    ("dot_style", dotlume.DotStyle.dsGlow, dotlume.DotStyle.dsGlow),
    ("special_effects", {dotlume.SpecialEffect.spBold, "spBlink"},
     frozenset({dotlume.SpecialEffect.spBold, dotlume.SpecialEffect.spBlink})),
    ("special_effects", [], frozenset()),
    ("color", (1, 2, 3), (1, 2, 3)),
    ("color", "#102030", (0x10, 0x20, 0x30)),
    ("color", "0x00302010", (0x10, 0x20, 0x30)),
    ("color", "clLime", (0, 255, 0)),
    ("pixel_on", (255, 128, 0), (255, 128, 0)),
    ("pixel_on", None, None),
    ("lines", ["caf\u00e9 <b>\u00ff</b>", "", "\x00"], ["caf\u00e9 <b>\u00ff</b>", "", "\x00"]),
    ("lines", (), []),
    ("bitmap", ["#..#", ".##."], ["#..#", ".##."]),
    ("bitmap", None, []),
    ("hint", "h\u00e9", "h\u00e9"),
])
def test_values_read_back_as_written(attr, value, expected):
    d = Display()
    setattr(d, attr, value)
    assert getattr(d, attr) == expected


def test_a_font_changes_attribute_by_attribute():
    d = Display()
    d.font = {"Height": -20, "Color": (255, 0, 0)}
    assert d.font["Height"] == -20 and d.font["Color"] == (255, 0, 0) and d.font["Name"] == "Arial"


def test_a_theme_sets_its_look():
    d = Display(theme=dotlume.Theme.led_amber)
    assert d.theme is dotlume.Theme.led_amber
    assert d.pixel_on is not None and d.dot_style is not dotlume.DotStyle.dsFlat


def test_the_animator_script_and_its_position():
    a = Animator(code=["[HorzScroll(1); ]", "[VertScroll(1); ]"], current_line=1)
    assert a.code == ["[HorzScroll(1); ]", "[VertScroll(1); ]"] and a.current_line == 1
    a.current_line = 99  # beyond the end: the last line
    assert a.current_line == 1


HOSTILE = [
    ("width", 10**30, dotlume.PropertyError, "Dotlume1.Width: the integer 1000000000000000000000000000000 is beyond 64 bits"),
    ("width", -1, dotlume.PropertyError, "Dotlume1.Width: value -1 is out of range 0 to 8192 (at /Width)"),
    ("height", 8193, dotlume.PropertyError, "out of range 0 to 8192"),
    ("animation_delay", -1, dotlume.PropertyError, "out of range 0 to 4294967295"),
    ("pixel_width", 0, dotlume.PropertyError, "out of range 1 to 127"),
    ("intensity", "x", dotlume.PropertyError, "Dotlume1.Intensity: expected an integer, got a string"),
    ("intensity", 1.5, dotlume.PropertyError, "expected an integer"),
    ("intensity", None, dotlume.PropertyError, "expected an integer"),
    ("animation_enabled", 1, dotlume.PropertyError, "expected true or false, got an integer"),
    ("lines", ["ok", "\u20ac"], dotlume.PropertyError,
     "character U+20AC does not fit 8-bit text (U+0000 to U+00FF only) (at /Lines/1)"),
    ("lines", ["\ud800"], UnicodeEncodeError, "surrogate"),
    ("lines", "text", TypeError, "Dotlume1.Lines: Lines is a list, not a str"),
    ("lines", None, dotlume.PropertyError, "expected an array of strings, got null"),
    ("lines", [object()], TypeError, "a object is no property value"),
    ("lines", [[[[[]]]]], dotlume.PropertyError, "expected a string, got an array (at /Lines/0)"),
    ("pixel_size", "pix99", dotlume.PropertyError, 'unknown value "pix99"'),
    ("pixel_size", dotlume.PixelShape.psRound, dotlume.PropertyError, 'unknown value "psRound"'),
    ("special_effects", "spBold", TypeError, "a list, not a str"),
    ("special_effects", ["spNothing"], dotlume.PropertyError, "(at /SpecialEffects/0)"),
    ("color", (1, 2), dotlume.PropertyError, "a colour is (r, g, b), not 2 values"),
    ("color", (1, 2, 256), dotlume.PropertyError, "a colour channel is 0 to 255, not 256"),
    ("color", (1, 2, "3"), TypeError, "a colour channel is an int, not str"),
    ("color", 0x0000FF, TypeError,
     "Dotlume1.Color: a colour is not an int: write it as (r, g, b), '#RRGGBB' or a name such as 'clRed'"),
    ("color", "#12345", dotlume.PropertyError, "#RRGGBB is six hexadecimal digits"),
    ("color", "clNoSuchColour", dotlume.PropertyError, "Dotlume1.Color"),
    ("color", "clread", dotlume.PropertyError, 'did you mean "clRed"?'),
    ("font", {"Height": "x"}, dotlume.PropertyError, "(at /Font/Height)"),
    ("font", {1: 2}, TypeError, "a key of a value is a str"),
    ("bitmap", ["#" * 5000], dotlume.PropertyError, "Dotlume1.Bitmap"),
    ("theme", "nope", dotlume.PropertyError, 'unknown value "nope"'),
]


@pytest.mark.parametrize("attr, value, error, message", HOSTILE)
def test_bad_values_raise_and_change_nothing(attr, value, error, message):
    d = Display(lines=["kept"], width=200)
    before, pixels = d.dumps(), d.frame().copy()
    with pytest.raises(error) as caught:
        setattr(d, attr, value)
    assert message in str(caught.value)
    assert d.dumps() == before and (d.frame() == pixels).all()


def test_values_nested_without_end_are_refused():
    deep = []
    deep.append(deep)
    with pytest.raises(dotlume.PropertyError, match="nests more than"):
        Display().lines = deep
    with pytest.raises(AttributeError, match="no property 'colour'"):
        Display(colour=1)
    with pytest.raises(TypeError):
        Display().animator = Display()


# A misspelt name is told the one near it; a name near none, nothing more.
@pytest.mark.parametrize("act, error, message", [
    (lambda: Display(pixel_of=(0, 0, 0)), AttributeError, "Display has no property 'pixel_of' (did you mean 'pixel_off'"),
    (lambda: setattr(Display(), "pixel_of", (0, 0, 0)), AttributeError,
     "Display has no attribute 'pixel_of' (did you mean 'pixel_off'"),
    (lambda: Display().animation_dealy, AttributeError, "Display has no attribute 'animation_dealy' (did you mean 'animation_delay'"),
    (lambda: Animator(cod=[]), AttributeError, "Animator has no property 'cod' (did you mean 'code'?)"),
    (lambda: Display(wibble=1), AttributeError, "Display has no property 'wibble'"),
    (lambda: setattr(Display(), "animator", "Scroll"), TypeError,
     "animator takes an Animator or None, not str; for the one named 'Scroll', write display.components['Scroll']"),
])
def test_misspelt_names_and_wrong_kinds_say_what_was_meant(act, error, message):
    with pytest.raises(error) as caught:
        act()
    assert str(caught.value).startswith(message), str(caught.value)
    assert "did you mean" in message or "did you mean" not in str(caught.value)


def test_errors_are_python_exceptions_of_their_kind():
    assert issubclass(dotlume.PropertyError, ValueError) and issubclass(dotlume.PropertyError, dotlume.Error)
    assert issubclass(dotlume.DescriptionError, ValueError) and issubclass(dotlume.ConvertError, ValueError)
    assert issubclass(dotlume.ImageError, OSError)


def test_objects_keep_their_identity_and_their_tree():
    d = Display()
    a = Animator(name="Scroller")
    d.animator = a
    del a
    gc.collect()
    assert d.animator is d.animator and d.animator.name == "Scroller"
    d.animator = None
    assert d.animator is None


@pytest.mark.parametrize("name, value, error, message", [
    ("about", "mine", AttributeError, "Dotlume1.About: the property is read-only"),
    ("about", 5, AttributeError, "Dotlume1.About: the property is read-only"),
    ("width", float("nan"), dotlume.PropertyError, "Dotlume1.Width: expected a finite number, got nan"),
    ("width", float("-inf"), dotlume.PropertyError, "Dotlume1.Width: expected a finite number, got -inf"),
    ("name", "", dotlume.PropertyError, "Dotlume1.Name: '' is not a name"),
    ("name", "1 2", dotlume.PropertyError, "Dotlume1.Name: '1 2' is not a name"),
    ("name", "été", dotlume.PropertyError, "Dotlume1.Name: 'été' is not a name"),
    ("lines", {"a", "b"}, TypeError, "Dotlume1.Lines: Lines is a list in order, not a set"),
    ("lines", frozenset("a"), TypeError, "Dotlume1.Lines: Lines is a list in order, not a frozenset"),
])
def test_refused_values_name_the_component_and_property_and_change_nothing(name, value, error, message):
    d = Display(lines=["x"])
    before = d.dumps()
    with pytest.raises(error) as caught:
        setattr(d, name, value)
    assert str(caught.value).startswith(message)
    assert d.dumps() == before


def test_a_scripts_order_is_a_lists_and_a_name_stays_an_identifier():
    a = Animator()
    with pytest.raises(TypeError, match="Code is a list in order, not a set"):
        a.code = {"[Delay(1)]", "[Delay(2)]"}
    a.name = "Scroll_2"
    with pytest.raises(dotlume.PropertyError, match="is not a name"):
        a.name = "x" * 256
    assert a.name == "Scroll_2"
    d = Display(special_effects={dotlume.SpecialEffect.spBlink})  # a set property takes a set
    assert dotlume.SpecialEffect.spBlink in d.special_effects


def test_an_empty_path_and_a_lone_surrogate_say_so(tmp_path):
    d = Display()
    for save in (lambda: d.save_png(""), lambda: d.save_gif("", 1)):
        with pytest.raises(dotlume.ImageError, match="the path is empty"):
            save()
    with pytest.raises(dotlume.DescriptionError, match="lone surrogate at character 16"):
        dotlume.load('{"components": [\ud800]}')
