"""The names of the end-to-end modules (waiting, xserver, program, settingsfile, layout, testcase)
under one name; a test imports what it uses from those modules themselves."""

from layout import Layout  # noqa: F401
from program import MAIN_TITLE, Slatewick, binary_path, editor_title  # noqa: F401
from settingsfile import SECTION, ini_bytes, parse_ini  # noqa: F401
from testcase import E2ETestCase, main  # noqa: F401
from waiting import DEFAULT_TIMEOUT, STARTUP_TIMEOUT, wait_until  # noqa: F401
from waiting import kill as _kill  # noqa: F401
from xserver import SCREEN, XServer  # noqa: F401
