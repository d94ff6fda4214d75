"""tick() on the display's own clock, and the animator's events as Python callables."""
import gc

import numpy as np
import pytest

import dotlume
from dotlume import Animator, Display
from conftest import read_png


@pytest.fixture
def board():
    """A display of delay 10 linked to a script whose last two lines run no command; the events
    logged."""
    a = Animator(code=["[HorzScroll(1); ]", "", "[VertScroll(2)]"])
    d = Display(animator=a, animation_delay=10, animation_repeating=True)
    log = []
    a.on_line_executed = lambda sender, line: log.append((sender, line))
    a.on_end_code = lambda sender: log.append((sender, "end"))
    d.visible = False  # unpainted, the scroll offsets stay raw sums
    return d, a, log


def test_ticks_run_the_lines_in_turn_and_report_each_and_the_end(board):
    d, a, log = board
    assert not d.animation_enabled
    assert d.tick(7) == 7  # started, as dotlume-render --ticks starts it
    assert [entry for _, entry in log] == [0, 1, 2, "end", 0, 1, 2, "end", 0]
    assert all(sender is a for sender, _ in log)
    assert (a.current_line, d.scroll_x, d.scroll_y, d.blink_phase) == (1, 3, 0, True)


def test_a_script_that_does_not_repeat_stops_by_itself(board):
    d, a, log = board
    d.animation_repeating = False
    d.animation_enabled = True
    assert d.tick(10) == 3
    assert not d.animation_enabled
    assert d.tick(0) == 0 and not d.animation_enabled  # no tick asked: not started
    assert d.tick(10) == 3  # started again, as a new run of dotlume-render


def test_each_display_ticks_on_its_own_clock():
    text = """{"components": [
      {"name": "A", "class": "TDotlume", "properties": {"AnimationDelay": 10, "AnimationEnabled": true, "AnimationRepeating": true, "VEDIridozav": "S"}},
      {"name": "B", "class": "TDotlume", "properties": {"AnimationDelay": 10, "AnimationEnabled": true, "AnimationRepeating": true, "VEDIridozav": "S"}},
      {"name": "S", "class": "TVEDIridozav", "properties": {"Code": ["[HorzScroll(1); ]"]}}]}"""
    first = dotlume.load(text)
    second = first.components["B"]
    painted = second.present_count
    assert first.tick(5) == 5
    assert second.present_count == painted and first.scroll_x != second.scroll_x


def test_an_exception_in_a_callback_is_raised_after_its_tick(board):
    d, a, log = board

    def fail(sender, line):
        raise KeyError(line)
    a.on_line_executed = fail
    d.animation_enabled = True
    with pytest.raises(KeyError):
        d.tick(5)
    # The tick ran to its end; the next ones did not run.
    assert a.current_line == 1 and d.scroll_x == 1
    a.on_line_executed = None
    assert d.tick(2) == 2 and a.current_line == 0


def test_a_display_dropped_by_its_own_callback_finishes_the_tick():
    holder = [Display(animation_delay=10, animation_enabled=True, animation_repeating=True)]
    a = Animator(code=["[HorzScroll(1); ]", "[HorzScroll(1); ]"])
    holder[0].animator = a
    seen = []

    def drop(sender, line):
        holder.clear()
        gc.collect()
        seen.append(line)
    a.on_line_executed = drop
    d = holder[0]
    assert d.tick(3) == 3 and seen == [0, 1, 0]
    del d
    gc.collect()
    assert a.code  # the animator stands alone


def test_a_callback_cannot_tick_its_own_display_but_may_change_it(board):
    d, a, log = board
    a.on_line_executed = lambda sender, line: d.tick()
    d.animation_enabled = True
    with pytest.raises(ValueError, match="ticking already"):
        d.tick()

    def restyle(sender, line):
        d.lines = [f"line {line}"]
        d.animator = None
    a.on_line_executed = restyle
    assert d.tick(3) == 3 and d.lines == ["line 1"] and d.animator is None  # line 0 ran in the refused tick


def test_a_script_error_raises_the_conversion_error_and_stops_the_animation():
    a = Animator(code=["[HorzScroll(x); ]"])
    d = Display(animator=a, animation_enabled=True)
    with pytest.raises(dotlume.ConvertError) as caught:
        d.tick(3)
    assert str(caught.value) == "Dotlume1: VEDIridozav1 line 0: 'x' is not an integer"
    assert (caught.value.display, caught.value.animator, caught.value.line) == ("Dotlume1", "VEDIridozav1", 0)
    assert not d.animation_enabled


@pytest.mark.parametrize("n, error", [(-1, ValueError), (10**40, TypeError), ("3", TypeError), (None, TypeError)])
def test_tick_counts_are_checked(n, error):
    with pytest.raises(error):
        Display().tick(n)


def test_many_ticks_of_a_display_that_does_not_tick_return_at_once():
    assert Display(animation_delay=0).tick(10**18) == 0
    assert Display(animation_enabled=True, animation_delay=0).tick(10**18) == 0


def test_a_loaded_board_ticks_as_the_renderer_runs_it(render, demo, tmp_path):
    # Form1.json holds AnimationEnabled off; tick(5) animates it as --ticks 5 does.
    render("--ticks", 5, "--png", tmp_path / "ref.png", demo)
    d = dotlume.load(demo)
    assert not d.animation_enabled
    assert d.tick(5) == 5
    assert np.array_equal(d.frame()[..., :3], read_png(tmp_path / "ref.png"))
