"""Graphic panels and framebuffers on a display: controller bytes and buffers in every layout
show as dots, what is wrong is said, and a source lives while a display shows it."""
import gc

import numpy as np
import pytest

import dotlume

# An SSD1306 woken up as its module is mounted (A1h, C8h), with horizontal addressing over the
# first 8 columns and 2 pages.
OLED_SETUP = [0x8D, 0x14, 0xDA, 0x12, 0xA1, 0xC8, 0x20, 0x00, 0x21, 0, 7, 0x22, 0, 1, 0xAF]
# Eight column bytes of a page, least significant bit on top: a small arrow.
ARROW = [0x08, 0x08, 0x08, 0x08, 0x3E, 0x1C, 0x08, 0x00]
ARROW_ROWS = [
    "........",
    "....#...",
    "....##..",
    "#######.",
    "....##..",
    "....#...",
    "........",
    "........",
]


def corner(panel, columns=8, rows=8):
    return [row[:columns] for row in panel.ascii()[:rows]]


def test_spi_and_i2c_bytes_draw_the_same_picture():
    spi = dotlume.GraphicPanel("ssd1306-128x64")
    spi.command(OLED_SETUP)
    spi.data(ARROW)
    i2c = dotlume.GraphicPanel("ssd1306-128x64")
    assert i2c.i2c(0x3C, [0x00] + OLED_SETUP)  # Co = 0, D/C# = 0: commands to the stop
    assert i2c.i2c(0x3C, [0x40] + ARROW)       # D/C# = 1: data
    assert corner(spi) == corner(i2c) == ARROW_ROWS
    assert not i2c.i2c(0x3D, [0x00, 0xAE])     # another address: not acknowledged, ignored
    assert corner(i2c) == ARROW_ROWS
    assert "address 0x3D" in i2c.warnings()[0]
    spi.command(0x81)  # contrast, its argument never sent
    spi.end_of_stream()
    assert "0x81" in spi.warnings()[-1]


def test_a_max7219_chain_latches_its_words_on_load():
    leds = dotlume.GraphicPanel("max7219-8x8")
    leds.words([0x0F00])  # display test off
    leds.words([0x0C01])  # out of shutdown
    leds.words([0x0B07])  # scan all eight digits
    leds.words([0x0900])  # no decode
    leds.words([0x0A0F])  # full intensity
    leds.words([0x0181])
    assert leds.ascii()[0] == "#......#" and leds.ascii()[1] == "........"
    assert leds.warnings() == []
    leds.words([0x0181, 0x08FF])  # the first word goes out of DOUT: only the last latches
    assert leds.ascii()[7] == "########"
    assert "LOAD after 32 bits" in leds.warnings()[0]
    leds.words([0x0901])  # Code B decode on a matrix is refused
    assert "decode" in leds.warnings()[-1].lower()
    leds.data([0x02, 0x18])  # bytes shifted in, latched only by LOAD
    assert leds.ascii()[1] == "........"
    leds.load()
    assert leds.ascii()[1] == "...##..."


def test_a_shown_panel_sizes_the_display_and_repaints_it_as_bytes_arrive():
    oled = dotlume.GraphicPanel("ssd1306-128x32")
    d = dotlume.Display()
    d.show(oled)
    assert (d.dot_columns, d.dot_rows) == (128, 32)
    dark = d.frame().copy()
    oled.command(OLED_SETUP + [0xA8, 0x1F, 0xDA, 0x02])  # its 32 rows on sequential COM pins
    oled.data(ARROW)
    lit = d.frame()
    assert not np.array_equal(lit, dark)
    plain = dotlume.Display()
    plain.show(oled, look=False)  # the display's own dot size and colours
    assert (plain.dot_columns, plain.dot_rows) == (128, 32) and plain.width != d.width


def test_a_source_lives_while_a_display_shows_it_and_not_longer():
    d = dotlume.Display()
    d.show(dotlume.GraphicPanel("max7219-8x8"))
    gc.collect()
    d.paint()
    assert d.frame().shape[0] > 0
    oled = dotlume.GraphicPanel("ssd1306-128x64")
    shown = dotlume.Display()
    shown.show(oled)
    del shown
    gc.collect()
    oled.command(OLED_SETUP)  # no display left to repaint
    oled.data(ARROW)
    assert corner(oled) == ARROW_ROWS
    panel = d.frame().copy()
    d.lines = ["own"]  # not shown while the panel is
    assert np.array_equal(d.frame(), panel)
    d.show(None)  # the display's own lines again, in the looks the panel gave it
    assert not np.array_equal(d.frame(), panel)


@pytest.mark.parametrize("call, error, message", [
    (lambda: dotlume.GraphicPanel("ssd9999"), ValueError, "one of ssd1306-128x64"),
    (lambda: dotlume.GraphicPanel().command([0xAE, 256]), ValueError, r"0 to 255, not 256 \(item 1\)"),
    (lambda: dotlume.GraphicPanel().data("text"), TypeError, "not str"),
    (lambda: dotlume.GraphicPanel().i2c(0x80, b""), ValueError, "0 to 0x7F"),
    (lambda: dotlume.GraphicPanel("max7219-8x8").words([0x10000]), ValueError, "0 to 0xFFFF"),
    (lambda: dotlume.GraphicPanel().advance(float("nan")), ValueError, "milliseconds"),
    (lambda: dotlume.Display().show(3), TypeError, "CharacterLcd, a GraphicPanel, a FrameBuffer or None"),
])
def test_bad_bytes_and_names_are_refused(call, error, message):
    with pytest.raises(error, match=message):
        call()


# A 16 by 8 picture: a frame with a diagonal.
PICTURE = np.zeros((8, 16), bool)
PICTURE[0, :] = PICTURE[-1, :] = PICTURE[:, 0] = PICTURE[:, -1] = True
for _i in range(8):
    PICTURE[_i, _i * 2] = True


def packed(layout, picture=PICTURE):
    """The picture's bytes as code that keeps the layout lays them out."""
    h, w = picture.shape
    if layout == "mono1-msb":
        return np.packbits(picture, axis=1).tobytes()
    if layout == "mono1-lsb":
        return np.packbits(picture, axis=1, bitorder="little").tobytes()
    if layout == "mono1-pages":
        pages = picture.reshape(h // 8, 8, w)
        return np.packbits(pages[:, ::-1, :], axis=1).reshape(h // 8, w).tobytes()
    top = {"grey2": 3, "grey4": 15, "grey8": 255}[layout]
    levels = picture.astype(np.uint8) * top
    if layout == "grey8":
        return levels
    per = 8 // {"grey2": 2, "grey4": 4}[layout]
    bits = 8 // per
    out = np.zeros((h, w // per), np.uint8)
    for k in range(per):
        out |= levels[:, k::per] << (8 - bits * (k + 1))
    return out


LAYOUTS = ["mono1-msb", "mono1-lsb", "mono1-pages", "grey2", "grey4", "grey8"]


def shown(layout):
    d = dotlume.Display()
    d.show(dotlume.FrameBuffer(packed(layout), 16, 8, layout))
    return d.frame().copy()


@pytest.mark.parametrize("layout", LAYOUTS[1:])
def test_every_layout_shows_the_same_picture(layout):
    assert np.array_equal(shown(layout), shown("mono1-msb"))


def test_a_framebuffer_update_repaints_its_displays_and_keeps_its_size():
    blank = bytes(16)
    fb = dotlume.FrameBuffer(blank, 16, 8)
    a, b = dotlume.Display(), dotlume.Display()
    a.show(fb)
    b.show(fb)
    before = a.frame().copy()
    fb.update(packed("mono1-msb"))
    assert not np.array_equal(a.frame(), before) and np.array_equal(a.frame(), b.frame())
    with pytest.raises(ValueError, match="takes 16 bytes"):
        fb.update(bytes(17))
    assert np.array_equal(a.frame(), b.frame())


def test_a_stride_with_padding_and_a_numpy_array():
    rows = np.frombuffer(packed("mono1-msb"), np.uint8).reshape(8, 2)
    padded = np.zeros((8, 4), np.uint8)
    padded[:, :2] = rows
    d = dotlume.Display()
    d.show(dotlume.FrameBuffer(padded, 16, 8, stride=4))
    assert np.array_equal(d.frame(), shown("mono1-msb"))
    assert dotlume.framebuffer_size(16, 8, "mono1-msb", stride=4) == 7 * 4 + 2  # the last row unpadded


@pytest.mark.parametrize("data, width, height, layout, stride, error, message", [
    (bytes(15), 16, 8, "mono1-msb", 0, dotlume.FrameBufferError, "needs 16 bytes, the buffer holds 15"),
    (bytes(16), 16, 8, "mono1-msb", 1, dotlume.FrameBufferError, "stride of at least 2"),
    (bytes(16), 16, 8, "grey3", 0, ValueError, "one of mono1-msb"),
    (bytes(16), -1, 8, "mono1-msb", 0, dotlume.FrameBufferError, "not a size"),
    ([0] * 16, 16, 8, "mono1-msb", 0, TypeError, "bytes-like object or a NumPy array, not list"),
    (np.zeros((8, 4), np.uint8)[:, ::2], 16, 8, "mono1-msb", 0, ValueError, "ascontiguousarray"),
    (bytes(16), 16, 8, "mono1-msb", -2, ValueError, "stride"),
])
def test_a_framebuffer_that_does_not_fit_is_refused(data, width, height, layout, stride, error, message):
    with pytest.raises(error, match=message):
        dotlume.FrameBuffer(data, width, height, layout, stride)


def test_a_framebuffer_larger_than_a_display_can_be_is_refused_and_changes_nothing():
    d = dotlume.Display(lines=["mine"])
    before = d.frame().copy()
    with pytest.raises(ValueError, match="more than a display's 8192 a side"):
        d.show(dotlume.FrameBuffer(bytes(4096 * 8 // 8), 4096, 8))
    assert np.array_equal(d.frame(), before)
    d.pixel_size = "pix1x1"
    d.pixel_spacing = 0
    d.show(dotlume.FrameBuffer(bytes(4096 * 8 // 8), 4096, 8))  # at one pixel a dot it fits
    assert d.dot_columns == 4096


def test_a_framebuffer_is_a_copy_so_its_buffer_may_go():
    data = bytearray(packed("mono1-msb"))
    fb = dotlume.FrameBuffer(data, 16, 8)
    d = dotlume.Display()
    d.show(fb)
    picture = d.frame().copy()
    data[:] = bytes(len(data))
    del data
    gc.collect()
    d.paint()
    assert np.array_equal(d.frame(), picture)


def test_a_two_colour_panel_lights_its_top_rows_yellow_and_the_rest_blue():
    oled = dotlume.GraphicPanel("ssd1306-128x64-yellow-blue")
    d = dotlume.Display()
    d.show(oled)
    oled.command([0x8D, 0x14, 0x81, 0xFF, 0xA5, 0xAF])  # every dot lit, at full contrast
    pitch = d.pixel_height + d.pixel_spacing
    rgb = lambda row: tuple(d.frame()[d.border_space + row * pitch + 1, d.border_space + 1])
    assert rgb(15) == (0xFF, 0xD2, 0x1F) and rgb(16) == (0x38, 0xB6, 0xFF)
    d.show(dotlume.GraphicPanel("ssd1306-128x64"))  # one colour again
    assert rgb(15) == rgb(16)
