#!/usr/bin/env python3
"""Reads an exported task list as a spreadsheet would, with Python's csv
module, and writes what it read for the export test to compare.

usage: read_export.py <export file> comma|tab|tab-unquoted <output file>

"comma" and "tab" read with the module's default settings, quotes taken as
text qualifiers (as the text import of spreadsheet programs does);
"tab-unquoted" reads the tab type as a reader that takes no quotes at all.

The output has one line per row read; each field is written as "x" followed
by its bytes (Windows code page 1252) in hexadecimal, fields separated by a
blank, so that any text survives the trip. The output appears whole, under
its final name, only when reading is done.
"""
import csv
import os
import sys


def main():
    path, kind, output = sys.argv[1:4]
    with open(path, newline="", encoding="cp1252") as export:
        if kind == "comma":
            rows = list(csv.reader(export))
        elif kind == "tab":
            rows = list(csv.reader(export, delimiter="\t"))
        else:
            rows = list(csv.reader(export, delimiter="\t", quoting=csv.QUOTE_NONE))
    partial = output + ".part"
    with open(partial, "w", encoding="ascii", newline="\n") as out:
        for row in rows:
            out.write(" ".join("x" + field.encode("cp1252").hex() for field in row) + "\n")
    os.replace(partial, output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
