#!/usr/bin/python3
"""Builds src/encoding/EncodingTables.cpp: the Shift_JIS (code page 932), EUC-JP (JIS X 0208 and JIS X 0212)
mapping tables, the half-width katakana folding tables and the detector's character frequency tables.

Regenerate with (Debian 12, glibc's iconv modules installed as usual):
    /usr/bin/python3 tools/gen_encoding_tables.py > src/encoding/EncodingTables.cpp

Sources: glibc iconv (CP932 and EUC-JP), called through ctypes for every code; the Japanese message catalogs
under /usr/share/locale/ja/LC_MESSAGES for the character frequencies.
"""
import collections
import ctypes
import ctypes.util
import glob
import gettext
import sys
import unicodedata

libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
libc.iconv_open.restype = ctypes.c_void_p
libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
libc.iconv.restype = ctypes.c_size_t
libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t),
                       ctypes.POINTER(ctypes.c_char_p), ctypes.POINTER(ctypes.c_size_t)]


class Decoder:
    """Decodes one complete byte sequence with glibc iconv; None when iconv rejects it or leaves bytes over."""

    def __init__(self, charset):
        self.cd = libc.iconv_open(b"UTF-16LE", charset.encode())
        if self.cd in (None, ctypes.c_void_p(-1).value):
            sys.exit("iconv_open failed for " + charset)

    def __call__(self, data):
        libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(16)
        inp = ctypes.c_char_p(ctypes.addressof(inbuf))
        outp = ctypes.c_char_p(ctypes.addressof(outbuf))
        inleft = ctypes.c_size_t(len(data))
        outleft = ctypes.c_size_t(16)
        r = libc.iconv(self.cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp), ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value != 0:
            return None
        units = outbuf.raw[:16 - outleft.value]
        if len(units) != 2:
            return None  # not exactly one BMP character
        return units[0] | units[1] << 8


def sjis_leads():
    return list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))


def jis_to_sjis(row, cell):
    """Standard transformation of a JIS X 0208 row and cell (1-94 each) to a Shift_JIS code."""
    lead = (row + 0x21) // 2 + (0x70 if row <= 62 else 0xB0)
    if row % 2:
        trail = cell + (0x3F if cell <= 63 else 0x40)
    else:
        trail = cell + 0x9E
    return lead << 8 | trail


# --- Shift_JIS (code page 932) ------------------------------------------------------------------------------
cp932 = Decoder("CP932")
sjis_decode = {}  # code -> unicode
for lead in sjis_leads():
    for trail in range(0x40, 0xFD):
        if trail == 0x7F:
            continue
        code = lead << 8 | trail
        if 0xF040 <= code <= 0xF9FC:
            continue  # user-defined area: undecodable
        u = cp932(bytes([lead, trail]))
        if u is not None:
            sjis_decode[code] = u

sjis_encode = {}  # unicode -> code, lowest code wins
for b in range(0xA1, 0xE0):
    sjis_encode[0xFF61 + b - 0xA1] = b
for code in sorted(sjis_decode):
    sjis_encode.setdefault(sjis_decode[code], code)
for u, code in [(0x00A2, 0x8191), (0x00A3, 0x8192), (0x00AC, 0x81CA), (0x2014, 0x815C), (0x2016, 0x8161),
                (0x2212, 0x817C), (0x301C, 0x8160)]:
    sjis_encode.setdefault(u, code)

# --- EUC-JP -------------------------------------------------------------------------------------------------
EUC_UNDECODABLE = {0xADF0, 0xADF1, 0xADF2, 0xADF5, 0xADF6, 0xADF7, 0xADFA, 0xADFB, 0xADFC, 0xFCFB}
euc_decode = {}  # two-byte EUC code -> unicode, through the code page 932 table
for row in range(1, 95):
    for cell in range(1, 95):
        code = (row + 0xA0) << 8 | (cell + 0xA0)
        if code in EUC_UNDECODABLE:
            continue
        u = sjis_decode.get(jis_to_sjis(row, cell))
        if u is not None:
            euc_decode[code] = u

eucjp = Decoder("EUC-JP")
x0212_decode = {}  # JIS X 0212 code as (c1 << 8 | c2), both 0xA1-0xFE -> unicode
for c1 in range(0xA1, 0xFF):
    for c2 in range(0xA1, 0xFF):
        u = eucjp(bytes([0x8F, c1, c2]))
        if u is not None:
            x0212_decode[c1 << 8 | c2] = u

# Encoded EUC values: 0xA1A1-0xFEFE two-byte codes, 0x8EA1-0x8EDF half-width katakana, and JIS X 0212 as
# c1 << 8 | (c2 & 0x7F) (the clear high bit of the low byte tells them apart).
euc_encode = {}
for b in range(0xA1, 0xE0):
    euc_encode[0xFF61 + b - 0xA1] = 0x8E00 | b
for code in sorted(euc_decode):
    euc_encode.setdefault(euc_decode[code], code)
for code in sorted(x0212_decode):
    euc_encode.setdefault(x0212_decode[code], code & 0xFF7F)

# --- Half-width katakana folding ----------------------------------------------------------------------------
def euc_of(ch):
    code = euc_encode.get(ord(ch))
    if code is None or code >> 8 == 0x8E or not code & 0x80:
        sys.exit("no JIS X 0208 code for U+%04X" % ord(ch))
    return code & 0x7F7F


half_to_full = []
voiced = []
semi_voiced = []
for b in range(0xA1, 0xE0):
    half = chr(0xFF61 + b - 0xA1)
    full = {0xDE: "\u309B", 0xDF: "\u309C"}.get(b) or unicodedata.normalize("NFKC", half)
    half_to_full.append(euc_of(full))
    v = s = 0
    if "ｳ" == half or "ｶ" <= half <= "ｺ" or "ｻ" <= half <= "ｿ" or "ﾀ" <= half <= "ﾄ" or "ﾊ" <= half <= "ﾎ":
        v = euc_of(unicodedata.normalize("NFC", full + "\u3099"))
    if "ﾊ" <= half <= "ﾎ":
        s = euc_of(unicodedata.normalize("NFC", full + "\u309A"))
    voiced.append(v)
    semi_voiced.append(s)
assert sum(1 for v in voiced if v) == 21 and sum(1 for s in semi_voiced if s) == 5

# --- Frequency tables ---------------------------------------------------------------------------------------
TOP = 395578
PINNED = {0x3000: 395578, 0x306E: 150324, 0x30FC: 122124, 0x3044: 109859, 0x3057: 102815, 0x3002: 91442,
          0x3067: 90858, 0x3001: 84908}
ENTRIES = 1691
counts = collections.Counter()
for path in sorted(glob.glob("/usr/share/locale/ja/LC_MESSAGES/*.mo")):
    try:
        with open(path, "rb") as f:
            catalog = gettext.GNUTranslations(f)._catalog
    except Exception:
        continue
    for text in catalog.values():
        if isinstance(text, str):
            counts.update(text)


def eligible(u):
    s, e = sjis_encode.get(u), euc_encode.get(u)
    return s is not None and s > 0xFF and e is not None and e & 0x80 and e >> 8 != 0x8E


scale = PINNED[0x306E] / max(counts[chr(0x306E)], 1)
weights = dict(PINNED)
for ch, n in counts.most_common():
    if len(weights) >= ENTRIES:
        break
    u = ord(ch)
    if u in weights or not eligible(u):
        continue
    weights[u] = min(TOP - 1, max(100, round(n * scale)))
# Too few distinct characters in the catalogs: complete the table with JIS level 1 kanji (rows 16-47, the
# common ones) at the lowest weight.
for row in range(16, 48):
    for cell in range(1, 95):
        if len(weights) >= ENTRIES:
            break
        u = euc_decode.get((row + 0xA0) << 8 | (cell + 0xA0))
        if u is not None and u not in weights and eligible(u):
            weights[u] = 100
assert len(weights) == ENTRIES
half_weights = {}
for b in range(0xA1, 0xE0):
    half_weights[b] = min(TOP - 1, max(100, round(counts[chr(0xFF61 + b - 0xA1)] * scale)))


# --- Output -------------------------------------------------------------------------------------------------
out = []
emit = out.append


def array(ctype, name, values, per_line=24):
    emit("const %s %s[%d] = {" % (ctype, name, len(values)))
    for i in range(0, len(values), per_line):
        emit("    " + ",".join("%d" % v for v in values[i:i + per_line]) + ",")
    emit("};")
    emit("")


def three_level(name, mapping):
    """Unicode -> code through high byte, next five bits, low five bits; block 0 of each level is empty."""
    l3 = [[0] * 32]
    l3_index = {tuple(l3[0]): 0}
    l2 = [[0] * 8]
    l2_index = {tuple(l2[0]): 0}
    l1 = []
    for hi in range(256):
        groups = []
        for mid in range(8):
            block = tuple(mapping.get(hi << 8 | mid << 5 | lo, 0) for lo in range(32))
            if block not in l3_index:
                l3_index[block] = len(l3)
                l3.append(list(block))
            groups.append(l3_index[block])
        groups = tuple(groups)
        if groups not in l2_index:
            l2_index[groups] = len(l2)
            l2.append(list(groups))
        l1.append(l2_index[groups])
    array("uint16_t", name + "L1", l1)
    array("uint16_t", name + "L2", [v for g in l2 for v in g])
    array("uint16_t", name + "L3", [v for b in l3 for v in b])


emit("// Generated by tools/gen_encoding_tables.py from glibc iconv (CP932, EUC-JP) and the Japanese message")
emit("// catalogs; do not edit. Regenerate: /usr/bin/python3 tools/gen_encoding_tables.py > src/encoding/EncodingTables.cpp")
emit('#include "encoding/EncodingTables.h"')
emit("")
emit("namespace orvinta::encoding_tables {")
emit("")
sjis_flat = []
for lead in sjis_leads():
    for trail in range(0x40, 0x100):
        sjis_flat.append(sjis_decode.get(lead << 8 | trail, 0))
array("uint16_t", "kSjisToUnicode", sjis_flat)
array("uint16_t", "kEucToUnicode",
      [euc_decode.get((r + 0xA1) << 8 | (c + 0xA1), 0) for r in range(94) for c in range(94)])
array("uint16_t", "kJisX0212ToUnicode",
      [x0212_decode.get((r + 0xA1) << 8 | (c + 0xA1), 0) for r in range(94) for c in range(94)])
three_level("kUnicodeToSjis", {u: c for u, c in sjis_encode.items() if u >= 0x80})
three_level("kUnicodeToEuc", {u: c for u, c in euc_encode.items() if u >= 0x80})
array("uint16_t", "kHalfToFullKana", half_to_full)
array("uint16_t", "kVoicedKana", voiced)
array("uint16_t", "kSemiVoicedKana", semi_voiced)


def freq(name, items):
    emit("const CFrequency %s[%d] = {" % (name, len(items)))
    for i in range(0, len(items), 6):
        emit("    " + ", ".join("{0x%04X, %d}" % kv for kv in items[i:i + 6]) + ",")
    emit("};")
    emit("")


freq("kFrequencyUnicode", sorted(weights.items()))
freq("kFrequencySjis", sorted([(sjis_encode[u], w) for u, w in weights.items()] + list(half_weights.items())))
freq("kFrequencyEuc", sorted((euc_encode[u], w) for u, w in weights.items()))
emit("} // namespace orvinta::encoding_tables")
print("\n".join(out))
print("decode: sjis %d, euc %d, jisx0212 %d; encode: sjis %d, euc %d" % (
    len(sjis_decode), len(euc_decode), len(x0212_decode), len(sjis_encode), len(euc_encode)), file=sys.stderr)
