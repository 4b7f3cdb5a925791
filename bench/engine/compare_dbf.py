"""Reads the benchmark table with python3-dbf and runs the same text search
the engine's full-scan benchmark runs, timing it the same way."""
import sys
import time

import dbf

path, low, high = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
needle = "G 4711."
start = time.perf_counter()
table = dbf.Table(path)
table.open(dbf.READ_ONLY)
rows = 0
for record in table:
    end = record.end
    if end < low or end > high:
        continue
    if any(needle in str(getattr(record, name)).upper() for name in ("desc", "comment", "number", "app")):
        rows += 1
table.close()
print("python3-dbf full-scan filter: %.3f ms (%d rows)" % ((time.perf_counter() - start) * 1000, rows))
