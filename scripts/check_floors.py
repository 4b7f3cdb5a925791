#!/usr/bin/env python3
"""Fails when a source file includes a floor above its own.

The program's folders are floors, each leaning only on those below it:
foundation/ <- database/ <- capture/ <- reports/ <- dialogs/ <- program/.
The engine library (database/engine/), the plug-ins, the hook library and
the setup programs are deliverables of their own and lean on even less.
Anyone may include the resource identifiers (resources/*.h); tests and
benchmarks may include anything."""
import os
import re
import sys

FLOORS = ["foundation", "database", "capture", "reports", "dialogs", "program"]
# What the other folders may include, besides themselves and resources/.
OWN_RULES = {
    "database/engine": [],
    "plugins": ["foundation"],
    "hook": [],
    "setup": [],
    "resources": [],
}
# The interface another deliverable publishes, which any floor may include.
INTERFACES = {"hook/hook_protocol.h"}
SOURCES = (".cpp", ".h", ".rc")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of(path):
    for own in sorted(OWN_RULES, key=len, reverse=True):
        if path == own or path.startswith(own + "/"):
            return own
    return path.split("/", 1)[0]


def included_path(path, target):
    """The included file from the root; a relative path is resolved against
    the including file's folder, so "../" cannot step around the floors."""
    if target.startswith("."):
        return os.path.normpath(os.path.join(os.path.dirname(path), target)).replace(os.sep, "/")
    return target


def allowed(folder):
    if folder in OWN_RULES:
        return set(OWN_RULES[folder]) | {folder.split("/")[0], "resources"}
    if folder in FLOORS:
        return set(FLOORS[: FLOORS.index(folder) + 1]) | {"resources"}
    return None  # tests, bench, scripts: anything


def main(root):
    faults = []
    for folder in FLOORS + list(OWN_RULES):
        base = os.path.join(root, folder)
        for directory, _, files in os.walk(base):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.relpath(os.path.join(directory, name), root).replace(os.sep, "/")
                own = folder_of(path)
                if own != folder:
                    continue  # checked under its own, narrower rule
                may = allowed(own)
                with open(os.path.join(root, path), encoding="latin-1") as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = included_path(path, match.group(1))
                        # A name without a folder is a neighbour in the same folder.
                        if "/" not in target or target.split("/", 1)[0] in may or target in INTERFACES:
                            continue
                        faults.append(f"{path}:{number}: {own}/ includes {target}, which is not below it")
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_floors: {len(faults)} include(s) lean the wrong way", file=sys.stderr)
        return 1
    print("check_floors: every include leans downwards")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
