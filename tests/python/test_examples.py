"""The examples of the guide show what their text says."""
import re
import shlex

import numpy as np

from conftest import SOURCE, read_png


def guide_command(marker):
    """The sh block of the user guide whose command writes marker, as its arguments."""
    guide = (SOURCE / "docs" / "user-guide.md").read_text()
    for block in re.findall(r"```sh\n(.*?)```", guide, re.S):
        if marker in block:
            return shlex.split(block.replace("\\\n", " "))
    raise AssertionError(f"no block of the guide writes {marker}")


def runs_of_lit_dots(row):
    """Lengths, in pixels, of the lit stretches of a pixel row, one-pixel gaps between dots joined."""
    runs, start, gap = [], None, 0
    for x, lit in enumerate(list(row) + [False, False]):
        if lit:
            start, gap = (x if start is None else start), 0
        elif start is not None:
            gap += 1
            if gap > 1:
                runs.append(x - gap + 1 - start)
                start, gap = None, 0
    return runs


def test_the_character_panel_shows_its_inverse_and_its_underline(render, tmp_path):
    args = guide_command("lcd.png")
    assert args[0] == "dotlume-render"
    args = [str(SOURCE / a) if a.startswith("examples/") else a for a in args[1:]]
    render(*args)
    picture = read_png(tmp_path / "lcd.png").astype(int)
    lit_colour = np.array([0x24, 0x32, 0x0E])  # lcd-green's lit dots
    lit = np.abs(picture - lit_colour).sum(axis=2) < 24
    # A cell's row of five lit dots is 5 * 3 pixels and 4 gaps: 19 pixels.
    cells = [sum(1 for r in runs_of_lit_dots(row) if r == 19) for row in lit]
    half = len(cells) // 2
    assert max(cells[:half]) >= 4, "no row of four inverted cells (21.5) in the first line"
    assert max(cells[half:]) >= 2, "no underline under the two cells of ok in the second line"
