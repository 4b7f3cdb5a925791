"""Prints every record of a table as python3-dbf reads it: one line per
record, fields separated by a tab, for the engine test to compare."""
import sys

import dbf

table = dbf.Table(sys.argv[1])
table.open(dbf.READ_ONLY)
for record in table:
    values = []
    for name in table.field_names:
        value = record[name]
        if isinstance(value, str):
            value = value.rstrip()
        elif isinstance(value, float) and value == int(value):
            value = int(value)
        values.append(str(value))
    print("\t".join(values))
table.close()
