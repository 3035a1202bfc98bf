"""Settings files as QSettings writes them, for the string values Slatewick stores: ini_bytes()
writes one, parse_ini() reads one. Written apart from the program's own codec, so that the tests
check the program against an independent reading of the format."""

import re

SECTION = "FastDialName"


def escape_value(text):
    """A string value as QSettings writes it after the '=' (UTF-8, escapes, quotes)."""
    if text.startswith("@"):
        text = "@" + text
    out = []
    needs_quotes = False
    escape_next_if_hex = False
    for ch in text:
        code = ord(ch)
        if ch in ";,=":
            needs_quotes = True
        if escape_next_if_hex and ch in "0123456789abcdefABCDEF":
            out.append("\\x%x" % code)
            continue
        escape_next_if_hex = False
        simple = {"\a": "\\a", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r",
                  "\t": "\\t", "\v": "\\v", '"': '\\"', "\\": "\\\\"}
        if ch in simple:
            out.append(simple[ch])
        elif code == 0:
            out.append("\\0")
            escape_next_if_hex = True
        elif code <= 0x1F:
            out.append("\\x%x" % code)
            escape_next_if_hex = True
        else:
            out.append(ch)
    result = "".join(out)
    if needs_quotes or result.startswith(" ") or result.endswith(" "):
        result = '"' + result + '"'
    return result.encode("utf-8")


def ini_bytes(values, section=SECTION, extra=b""):
    """A settings file holding values (key -> text) in [section], followed by the bytes extra."""
    lines = [b"[" + section.encode() + b"]"]
    for key, text in values.items():
        lines.append(str(key).encode() + b"=" + escape_value(text))
    return b"\n".join(lines) + b"\n" + extra


def unescape_value(raw):
    """Inverse of escape_value for one value as it stands after the '='."""
    text = raw.decode("utf-8").strip(" \t")
    out = []
    i = 0
    in_quotes = False
    escapes = {"a": "\a", "b": "\b", "f": "\f", "n": "\n", "r": "\r", "t": "\t", "v": "\v",
               '"': '"', "\\": "\\", "'": "'", "?": "?"}
    while i < len(text):
        ch = text[i]
        if ch == '"':
            in_quotes = not in_quotes
            i += 1
        elif ch == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt == "x":
                match = re.match(r"[0-9a-fA-F]+", text[i + 2:])
                digits = match.group(0) if match else ""
                out.append(chr(int(digits, 16)) if digits else "")
                i += 2 + len(digits)
            elif nxt in "01234567":
                match = re.match(r"[0-7]+", text[i + 1:])
                out.append(chr(int(match.group(0), 8)))
                i += 1 + len(match.group(0))
            else:
                out.append(escapes.get(nxt, nxt))
                i += 2
        elif ch == ";" and not in_quotes:
            break
        else:
            out.append(ch)
            i += 1
    value = "".join(out)
    if value.startswith("@@"):
        value = value[1:]
    return value


def parse_ini(data):
    """{section: {key: text}} of a settings file's bytes ("General" for keys before any header)."""
    result = {}
    section = "General"
    for raw_line in data.split(b"\n"):
        line = raw_line.strip(b" \t\r")
        if not line or line.startswith(b";") or line.startswith(b"#"):
            continue
        if line.startswith(b"[") and line.endswith(b"]"):
            section = line[1:-1].decode("utf-8")
            result.setdefault(section, {})
            continue
        key, sep, value = line.partition(b"=")
        if not sep:
            continue
        result.setdefault(section, {})[key.strip().decode("utf-8")] = unescape_value(value)
    return result
