#!/usr/bin/env python3
"""Writes the printer's character data into the tree (the code tables beside this script, the fonts, which are
data, into data/fonts/ at the top), so that building and running need neither iconv tables nor fonts, and one
job prints the same dots on every machine:

  commands/codetables.inc   the upper half (0x80-0xFF) of every code table ESC t selects, as iconv reads it
  data/fonts/fonta.inc      Font A, 12x24 dots: Sony's fixed 12x24 (ISO 8859-1) and 12x24rk (JIS X 0201
                            katakana), the misc-fixed 10x20 for the rest of the tables' characters
  data/fonts/fontb.inc      Font B, 9x17 dots: the misc-fixed 9x18 less its top row
  data/fonts/hangul.inc     the double-byte characters, 24x24 dots: Baekmuk Gulim 24 (KS X 1001)

Run it again after changing the table list: python3 src/printer/generate-tables.py (needs the Debian packages
xfonts-base and xfonts-baekmuk, and iconv). The fonts' licences are in packaging/copyright.
"""

import gzip
import os
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
# The fonts are data, not source: they live at the top of the tree, beside src/.
FONTS = os.path.join(HERE, '..', '..', 'data', 'fonts')
MISC = '/usr/share/fonts/X11/misc'
DPI75 = '/usr/share/fonts/X11/75dpi'

# ESC t n: the number, the name printers give the table, the iconv name.
TABLES = [
    (0, 'PC437', 'CP437'),
    (1, 'Katakana', 'SHIFT_JIS'),
    (2, 'PC850', 'CP850'),
    (3, 'PC860', 'CP860'),
    (4, 'PC863', 'CP863'),
    (5, 'PC865', 'CP865'),
    (11, 'PC851', 'CP851'),
    (13, 'PC857', 'CP857'),
    (14, 'PC737', 'CP737'),
    (15, 'ISO8859-7', 'ISO-8859-7'),
    (16, 'WPC1252', 'CP1252'),
    (17, 'PC866', 'CP866'),
    (18, 'PC852', 'CP852'),
    (19, 'PC858', 'CP858'),
    (33, 'PC775', 'CP775'),
    (34, 'PC855', 'CP855'),
    (35, 'PC861', 'CP861'),
    (38, 'PC869', 'CP869'),
    (39, 'ISO8859-2', 'ISO-8859-2'),
    (40, 'ISO8859-15', 'ISO-8859-15'),
    (44, 'PC1125', 'CP1125'),
    (45, 'WPC1250', 'CP1250'),
    (46, 'WPC1251', 'CP1251'),
    (47, 'WPC1253', 'CP1253'),
    (48, 'WPC1254', 'CP1254'),
    (51, 'WPC1257', 'CP1257'),
    (53, 'KZ1048', 'RK1048'),
]

# Where printers have gone beyond iconv's table: PC857 as printers and their clients have it since IBM's
# revision of 1998 carries the euro at D5, which iconv's CP857 leaves undefined.
ADDITIONS = {13: {0xD5: 0x20AC}}

REPLACEMENT = 0xFFFD


def iconv_char(encoding, byte):
    """The character iconv reads for one byte, or None where the table has none (or a C1 control)."""
    result = subprocess.run(['iconv', '-f', encoding, '-t', 'UTF-32BE'], input=bytes([byte]),
                            capture_output=True)
    if result.returncode != 0 or len(result.stdout) != 4:
        return None
    code = struct.unpack('>I', result.stdout)[0]
    if code < 0x20 or 0x7F <= code < 0xA0:
        return None
    return code


def read_pcf(path):
    """A PCF font: {encoding: (left bearing, right bearing, ascent, descent, rows)}, rows as integers whose
    highest bit is the leftmost dot of the ink box."""
    data = gzip.open(path).read()
    assert data[:4] == b'\x01fcp', path
    (count,) = struct.unpack_from('<i', data, 4)
    tables = {}
    for i in range(count):
        kind, _, _, offset = struct.unpack_from('<iiii', data, 8 + 16 * i)
        tables[kind] = offset

    def table(kind):
        offset = tables[kind]
        (fmt,) = struct.unpack_from('<i', data, offset)
        return fmt, offset + 4, '>' if fmt & 4 else '<'

    fmt, p, e = table(4)  # metrics
    metrics = []
    if fmt & 0x100:
        (n,) = struct.unpack_from(e + 'h', data, p)
        p += 2
        for i in range(n):
            left, right, _, ascent, descent = [b - 0x80 for b in data[p + 5 * i:p + 5 * i + 5]]
            metrics.append((left, right, ascent, descent))
    else:
        (n,) = struct.unpack_from(e + 'i', data, p)
        p += 4
        for i in range(n):
            left, right, _, ascent, descent, _ = struct.unpack_from(e + 'hhhhhH', data, p + 12 * i)
            metrics.append((left, right, ascent, descent))

    fmt, p, e = table(8)  # bitmaps
    (n,) = struct.unpack_from(e + 'i', data, p)
    p += 4
    offsets = struct.unpack_from(e + '%di' % n, data, p)
    p += 4 * n + 16
    pad = 1 << (fmt & 3)
    msbit = bool(fmt & 8)
    assert (1 << ((fmt >> 4) & 3)) == 1 or bool(fmt & 4) == msbit, 'scan units in another byte order'
    bits = data[p:]
    glyphs = []
    for i, (left, right, ascent, descent) in enumerate(metrics):
        width = right - left
        stride = ((width + 7) // 8 + pad - 1) // pad * pad
        rows = []
        for y in range(ascent + descent):
            row = 0
            for x in range(width):
                byte = bits[offsets[i] + y * stride + x // 8]
                bit = (byte >> (7 - x % 8)) & 1 if msbit else (byte >> (x % 8)) & 1
                row |= bit << (width - 1 - x)
            rows.append(row)
        glyphs.append((left, right, ascent, descent, rows))

    fmt, p, e = table(32)  # encodings
    min2, max2, min1, max1, _ = struct.unpack_from(e + '5h', data, p)
    p += 10
    columns = max2 - min2 + 1
    cells = columns * (max1 - min1 + 1)
    indices = struct.unpack_from(e + '%dH' % cells, data, p)
    font = {}
    for k, index in enumerate(indices):
        if index != 0xFFFF:
            code = ((min1 + k // columns) << 8 | (min2 + k % columns)) if max1 > 0 else min2 + k % columns
            font[code] = glyphs[index]
    return font


def place(glyph, width, height, baseline, dx=0):
    """The glyph in a cell of width x height dots, standing on `baseline` (rows above it), moved dx right;
    what falls outside the cell is cut off."""
    left, right, ascent, descent, rows = glyph
    shift = width - (left + dx) - (right - left)  # from the ink box's bits to the cell's
    cell = [0] * height
    for i, row in enumerate(rows):
        y = baseline - ascent + i
        if 0 <= y < height:
            cell[y] = (row << shift if shift >= 0 else row >> -shift) & ((1 << width) - 1)
    return cell


def stretch_to_edges(cell, width, glyph_top, glyph_left, glyph_width):
    """Box drawing and block elements drawn in a smaller glyph reach the cell's edges, so that lines join:
    the glyph's pattern goes on out to the border (two columns and four rows a period, as the shades have)."""
    def bit(row, x):
        return (row >> (width - 1 - x)) & 1

    out = []
    for row in cell:
        for x in range(glyph_left - 1, -1, -1):
            row |= bit(row, x + 2) << (width - 1 - x)
        for x in range(glyph_left + glyph_width, width):
            row |= bit(row, x - 2) << (width - 1 - x)
        out.append(row)
    for y in range(glyph_top - 1, -1, -1):
        out[y] = out[y + 4]
    return out


def is_box(code):
    return 0x2500 <= code <= 0x259F


def write_font(path, title, width, height, glyphs, notes):
    digits = (width + 3) // 4
    with open(path, 'w', encoding='ascii') as out:
        out.write('// Generated by src/printer/generate-tables.py: do not edit.\n')
        out.write('// %s, %dx%d dots: one glyph a string, the character in hex, then each row of dots\n'
                  '// as %d hex digits (the highest bit the leftmost dot).\n' % (title, width, height, digits))
        for note in notes:
            out.write('// %s\n' % note)
        for code in sorted(glyphs):
            rows = ''.join('%0*X' % (digits, row) for row in glyphs[code])
            out.write('"%04X %s",\n' % (code, rows))


def main():
    tables = []
    characters = set(range(0x20, 0x7F)) | {REPLACEMENT}
    for number, name, encoding in TABLES:
        upper = [iconv_char(encoding, b) for b in range(0x80, 0x100)]
        for byte, code in ADDITIONS.get(number, {}).items():
            upper[byte - 0x80] = code
        tables.append((number, name, encoding, upper))
        characters |= {c for c in upper if c is not None}

    with open(os.path.join(HERE, 'commands', 'codetables.inc'), 'w', encoding='ascii') as out:
        out.write('// Generated by src/printer/generate-tables.py from iconv: do not edit.\n')
        out.write('// ESC t n, the name, the characters of bytes 0x80 to 0xFF (U+FFFD: not in the table).\n')
        for number, name, encoding, upper in tables:
            text = ''.join('\\u%04X' % (c if c is not None else REPLACEMENT) for c in upper)
            out.write('{%d, "%s", u"%s"}, // iconv %s\n' % (number, name, text, encoding))

    sony = read_pcf(os.path.join(MISC, '12x24.pcf.gz'))
    kana = read_pcf(os.path.join(MISC, '12x24rk.pcf.gz'))
    fixed20 = read_pcf(os.path.join(MISC, '10x20.pcf.gz'))
    fixed18 = read_pcf(os.path.join(MISC, '9x18.pcf.gz'))
    gulim = read_pcf(os.path.join(DPI75, 'gulim24.pcf.gz'))

    # Font A: Sony's baseline is 22 rows down; the 10x20 glyphs stand 2 rows higher so that their
    # descenders fit, one dot in from the left.
    font_a, missing_a = {}, []
    for code in sorted(characters):
        if code < 0x100 and code in sony:
            font_a[code] = place(sony[code], 12, 24, 22)
        elif 0xFF61 <= code <= 0xFF9F and code - 0xFF61 + 0xA1 in kana:
            font_a[code] = place(kana[code - 0xFF61 + 0xA1], 12, 24, 22)
        elif code in fixed20:
            cell = place(fixed20[code], 12, 24, 20, dx=1)
            font_a[code] = stretch_to_edges(cell, 12, 4, 1, 10) if is_box(code) else cell
        else:
            missing_a.append(code)

    # Font B: 9x18 has 14 rows above the baseline, 4 below; its top row is the one dropped.
    font_b, missing_b = {}, []
    for code in sorted(characters):
        if code in fixed18:
            font_b[code] = place(fixed18[code], 9, 17, 13)
        else:
            missing_b.append(code)

    # The Hangul font: KS X 1001 in the font's GL form; its characters read through EUC-KR.
    hangul = {}
    for code, glyph in gulim.items():
        euc = bytes([(code >> 8) | 0x80, (code & 0xFF) | 0x80])
        result = subprocess.run(['iconv', '-f', 'EUC-KR', '-t', 'UTF-32BE'], input=euc, capture_output=True)
        if result.returncode != 0 or len(result.stdout) != 4:
            continue
        hangul[struct.unpack('>I', result.stdout)[0]] = place(glyph, 24, 24, 21)
    # What the font lacks (CP949's characters beyond KS X 1001) prints as an empty box.
    hangul[REPLACEMENT] = [0] * 2 + [0x3FFFFC] + [0x200004] * 18 + [0x3FFFFC] + [0] * 2

    fonts = os.path.normpath(FONTS)
    os.makedirs(fonts, exist_ok=True)
    write_font(os.path.join(fonts, 'fonta.inc'), 'Font A', 12, 24, font_a,
               ['xfonts-base: 12x24 and 12x24rk (Copyright 1989 by Sony Corp.), 10x20 (public domain).'])
    write_font(os.path.join(fonts, 'fontb.inc'), 'Font B', 9, 17, font_b,
               ['xfonts-base: 9x18 (public domain).'])
    write_font(os.path.join(fonts, 'hangul.inc'), 'Hangul', 24, 24, hangul,
               ['xfonts-baekmuk: gulim24, Copyright (c) 1986-2002 Kim Jeong-Hwan. Baekmuk Batang, Baekmuk',
                'Dotum, Baekmuk Gulim, and Baekmuk Headline are registered trademarks owned by Kim Jeong-Hwan.'])
    for name, missing in (('Font A', missing_a), ('Font B', missing_b)):
        if missing:
            print('%s lacks %s' % (name, ' '.join('U+%04X' % c for c in missing)), file=sys.stderr)
    print('%d tables; Font A %d, Font B %d, Hangul %d glyphs' % (len(tables), len(font_a), len(font_b),
                                                                 len(hangul)))


if __name__ == '__main__':
    main()
