"""Descriptions: load() and dumps(), and what a bad one raises."""
import pytest

import dotlume


def test_a_description_round_trips(demo):
    d = dotlume.load(demo)
    text = d.dumps()
    again = dotlume.load(text)
    assert again.dumps() == text
    assert list(again.components) == list(d.components) and again.animator.name == d.animator.name


def test_a_display_made_in_python_saves_with_its_animator():
    a = dotlume.Animator(name="Scroll", code=["[HorzScroll(-1); ]"])
    d = dotlume.Display(name="Board", lines=["x\u00e9"], pixel_on=(255, 0, 0), animator=a)
    loaded = dotlume.load(d.dumps())
    assert (loaded.name, loaded.lines, loaded.pixel_on) == ("Board", ["x\u00e9"], (255, 0, 0))
    assert loaded.animator.code == ["[HorzScroll(-1); ]"]


def test_load_picks_a_display_by_name_and_reads_bytes(demo):
    text = demo.read_bytes()
    assert dotlume.load(text, "Dotlume1").name == "Dotlume1"
    with pytest.raises(dotlume.DescriptionError, match="no TDotlume named 'Nope'"):
        dotlume.load(text, "Nope")


@pytest.mark.parametrize("text, message", [
    ('{"components": [{"name": "D", "class": "TDotlume", "properties": {"Intensity": "high"}}]}',
     "D.Intensity"),
    ('{"components": [{"name": "D", "class": "TDotlume", "properties": {"Colour": 1}}]}', "Colour"),
    ('{"components": [', "line 1"),
    ('{"components": []}', "holds no TDotlume"),
])
def test_bad_descriptions_name_their_place(text, message):
    with pytest.raises(dotlume.DescriptionError, match=message):
        dotlume.load(text)


def test_an_error_keeps_its_place():
    text = '{"components": [{"name": "D", "class": "TDotlume",\n "properties": {"Intensity": "high"}}]}'
    with pytest.raises(dotlume.DescriptionError) as raised:
        dotlume.load(text)
    e = raised.value
    assert (e.component, e.property, e.pointer) == ("D", "Intensity", "/components/0/properties/Intensity")
    assert (e.line, e.column) == (2, 30)
    with pytest.raises(dotlume.DescriptionError) as raised:
        dotlume.load('{"components": []}', "Nope")
    assert raised.value.pointer is None and raised.value.line is None
    # A value set is refused at its place inside the value, which stands in no text.
    with pytest.raises(dotlume.PropertyError) as raised:
        dotlume.Display().lines = ["ok", 5]
    e = raised.value
    assert (e.component, e.property, e.pointer, e.line) == ("Dotlume1", "Lines", "/Lines/1", None)


def test_a_bad_file_is_named(tmp_path):
    path = tmp_path / "bad.json"
    path.write_bytes(b'{"components": [{"name": "D", "class": "TDotlume", "properties": {"Width": -5}}]}')
    with pytest.raises(dotlume.DescriptionError, match="bad.json: .*Width") as raised:
        dotlume.load(path)
    assert raised.value.property == "Width" and raised.value.line == 1
    with pytest.raises(FileNotFoundError):
        dotlume.load(tmp_path / "none.json")
    with pytest.raises(TypeError):
        dotlume.load(42)


def test_a_name_clash_fails_the_save():
    a = dotlume.Animator(name="Same")
    d = dotlume.Display(name="Same", animator=a)
    with pytest.raises(dotlume.DescriptionError):
        d.dumps()
