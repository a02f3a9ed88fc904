#!/usr/bin/env python3
"""Writes QSO.BDT: received Baudot traffic for the simulated line to play.

One 5-bit ITA2 code per byte, LTRS and FIGS shifts where the text changes
case, CR CR LF at the end of each line. The call signs are made up.
Run it from this folder: python3 make_qso_bdt.py
"""

LTRS, FIGS = 31, 27

# Codes that mean the same in either case.
BOTH = {' ': 4, '\r': 8, '\n': 2}

LETTERS = {
    'E': 1, 'A': 3, 'S': 5, 'I': 6, 'U': 7, 'D': 9, 'R': 10, 'J': 11,
    'N': 12, 'F': 13, 'C': 14, 'K': 15, 'T': 16, 'Z': 17, 'L': 18, 'W': 19,
    'H': 20, 'Y': 21, 'P': 22, 'Q': 23, 'O': 24, 'B': 25, 'G': 26, 'M': 28,
    'X': 29, 'V': 30,
}

FIGURES = {
    '3': 1, '-': 3, '8': 6, '7': 7, '4': 10, ',': 12, ':': 14, '(': 15,
    '5': 16, ')': 18, '2': 19, '6': 21, '0': 22, '1': 23, '9': 24, '?': 25,
    '.': 28, '/': 29,
}

LINES = [
    "CQ CQ CQ DE N0CALL N0CALL N0CALL",
    "CQ CQ CQ DE N0CALL N0CALL N0CALL PSE K",
    "",
    "N0CALL N0CALL DE N1CALL N1CALL",
    "GE OM, TNX FER CALL. UR RST 599 599.",
    "NAME IS PAT PAT, QTH NOWHERE (GRID AA00AA).",
    "RIG 100 W TO A DIPOLE AT 12 M. WX 7 C.",
    "HW? N0CALL DE N1CALL K",
]


def encode(lines):
    out = [LTRS, LTRS]
    shift = LTRS
    for line in lines:
        for ch in line + "\r\r\n":
            if ch in BOTH:
                out.append(BOTH[ch])
                continue
            if ch in LETTERS:
                want, code = LTRS, LETTERS[ch]
            elif ch in FIGURES:
                want, code = FIGS, FIGURES[ch]
            else:
                raise ValueError(f"no Baudot code for {ch!r}")
            if shift != want:
                out.append(want)
                shift = want
            out.append(code)
    return bytes(out)


if __name__ == "__main__":
    with open("QSO.BDT", "wb") as f:
        f.write(encode(LINES))
