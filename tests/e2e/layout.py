"""Where the windows' controls are: the one table of the layouts for the end-to-end tests and the
benchmarks, in twips as the program lays them out, at 96 dpi (15 twips a pixel)."""

TWIPS_PER_PIXEL = 15

# Rectangles (left, top, width, height) in twips of the client area of their window.
SLOT_TWIPS = {
    0: (120, 3240, 1455, 255), 1: (1560, 3240, 1455, 255), 2: (3000, 3240, 1455, 255),
    6: (120, 3480, 1455, 255), 3: (1560, 3480, 1455, 255), 4: (3000, 3480, 1455, 255),
    5: (120, 3720, 1455, 255), 7: (1560, 3720, 1455, 255),
}
CONTROL_TWIPS = {
    # the main window
    "Command1": (3000, 3720, 1455, 255),  # the "?" button
    "Label1": (2400, 360, 1935, 255),  # the clipboard's text
    # the slot editor
    "Text1": (480, 240, 1575, 375),
    "OKButton": (2640, 240, 1215, 375),
    "CancelButton": (2640, 720, 1215, 375),
    # the about window
    "cmdOK": (120, 4800, 3900, 255),
}
CLIENT_TWIPS = (4500, 4140)
EDITOR_CLIENT_TWIPS = (3915, 1110)
ABOUT_CLIENT_TWIPS = (4155, 5310)


def pixels(twips):
    """A rectangle or size in twips, in pixels."""
    return tuple(value // TWIPS_PER_PIXEL for value in twips)


def centre(rect):
    """The centre, in pixels, of a rectangle in pixels."""
    left, top, width, height = rect
    return (left + width // 2, top + height // 2)


class Layout:
    """Pixels of the client areas: sizes, rectangles (x, y, width, height) and centres."""

    TWIPS_PER_PIXEL = TWIPS_PER_PIXEL
    BUTTON_SIZE = pixels(SLOT_TWIPS[0][2:])  # 97 x 17
    # Read row by row; None is the "?" button.
    BOARD_ROWS = ((0, 1, 2), (6, 3, 4), (5, 7, None))
    CLIENT_SIZE = pixels(CLIENT_TWIPS)  # 300 x 276
    EDITOR_CLIENT_SIZE = pixels(EDITOR_CLIENT_TWIPS)  # 261 x 74
    ABOUT_CLIENT_SIZE = pixels(ABOUT_CLIENT_TWIPS)  # 277 x 354

    LABEL1_RECT = pixels(CONTROL_TWIPS["Label1"])
    EDITOR_TEXT_RECT = pixels(CONTROL_TWIPS["Text1"])
    EDITOR_OK_RECT = pixels(CONTROL_TWIPS["OKButton"])
    EDITOR_CANCEL_RECT = pixels(CONTROL_TWIPS["CancelButton"])

    ABOUT = centre(pixels(CONTROL_TWIPS["Command1"]))
    LABEL1 = centre(LABEL1_RECT)
    EDITOR_OK = centre(EDITOR_OK_RECT)
    EDITOR_CANCEL = centre(EDITOR_CANCEL_RECT)
    EDITOR_TEXT = centre(EDITOR_TEXT_RECT)
    ABOUT_OK = centre(pixels(CONTROL_TWIPS["cmdOK"]))

    @staticmethod
    def slot_rect(index):
        """(x, y, width, height) of slot button `index` (0 to 7)."""
        return pixels(SLOT_TWIPS[index])

    @classmethod
    def slot(cls, index):
        """Centre of slot button `index` (0 to 7)."""
        return centre(cls.slot_rect(index))

    @classmethod
    def board_places(cls):
        """[(rect, slot)] of the board's nine buttons row by row, slot None for the "?" button."""
        return [(cls.slot_rect(slot) if slot is not None else pixels(CONTROL_TWIPS["Command1"]),
                 slot) for row in cls.BOARD_ROWS for slot in row]
