#!/usr/bin/env python3
"""Holds the includes of the science folders to the layer edges declared in CMake.

Usage: check_layers.py <source root> <layer table>

The layer table is the one CMake writes (build/layers.txt), one layer a line:
    <layer> dirs=<folder>,<folder> uses=<layer>,<layer>
A file of a layer may include files of its own layer and of every layer it uses, directly or through
the layers those use. GUI folders (*/ui/, platform/qt/, app/) and Qt headers are never allowed in the
science folders. Prints one line per offending include and exits 1 when there is any, 0 otherwise.
"""

import os
import re
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLED = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/)")
GUI_FOLDER = re.compile(r"(^|/)ui/|^platform/qt/|^app/")


def read_table(path):
    """Layer -> (folders, directly used layers); ValueError on a malformed line."""
    layers = {}
    with open(path, encoding="utf-8") as table:
        for number, line in enumerate(table, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            name, *fields = line.split()
            values = {}
            for field in fields:
                key, sep, value = field.partition("=")
                if not sep or key not in ("dirs", "uses"):
                    raise ValueError(f"{path}:{number}: cannot read '{field}'")
                values[key] = [v for v in value.split(",") if v]
            layers[name] = (values.get("dirs", []), values.get("uses", []))
    for name, (_, uses) in layers.items():
        for used in uses:
            if used not in layers:
                raise ValueError(f"{path}: layer '{name}' uses unknown layer '{used}'")
    return layers


def reachable(layers):
    """Layer -> every layer it may include (itself, what it uses, and what those use)."""
    result = {}
    for name in layers:
        seen = {name}
        todo = list(layers[name][1])
        while todo:
            used = todo.pop()
            if used not in seen:
                seen.add(used)
                todo.extend(layers[used][1])
        result[name] = seen
    return result


def check(root, layers):
    """Offending includes as (file, line number, text) in file order."""
    folder_layer = {}
    for name, (dirs, _) in layers.items():
        for folder in dirs:
            folder_layer[folder] = name
    allowed = reachable(layers)
    problems = []
    for folder in sorted(folder_layer):
        top = os.path.join(root, folder)
        for base, subdirs, files in os.walk(top):
            subdirs.sort()
            relative_base = os.path.relpath(base, root).replace(os.sep, "/")
            if GUI_FOLDER.search(relative_base + "/"):
                subdirs[:] = []
                continue
            layer = folder_layer[folder]
            for file_name in sorted(files):
                if not file_name.endswith(SOURCE_ENDINGS):
                    continue
                relative = f"{relative_base}/{file_name}"
                problems.extend(check_file(root, relative, layer, allowed[layer], folder_layer))
    return problems


def check_file(root, relative, layer, allowed, folder_layer):
    problems = []
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            quoted = QUOTED.match(line)
            angled = ANGLED.match(line)
            if angled and QT_HEADER.match(angled.group(1)):
                problems.append((relative, number, f"Qt header <{angled.group(1)}> in the {layer} layer"))
            if not quoted:
                continue
            target = quoted.group(1)
            if target.startswith("."):
                # "../plot/axes.h" names a file from this one's folder
                target = os.path.normpath(os.path.join(os.path.dirname(relative), target))
                target = target.replace(os.sep, "/")
            if "/" not in target:
                continue  # a file beside this one
            if GUI_FOLDER.search(target):
                problems.append((relative, number, f'GUI header "{target}" in the {layer} layer'))
                continue
            target_layer = folder_layer.get(target.split("/", 1)[0])
            if target_layer is not None and target_layer not in allowed:
                problems.append(
                    (relative, number, f'"{target}" of the {target_layer} layer in the {layer} layer')
                )
    return problems


def main(argv):
    if len(argv) != 3:
        print("usage: check_layers.py <source root> <layer table>", file=sys.stderr)
        return 2
    try:
        layers = read_table(argv[2])
    except (OSError, ValueError) as error:
        print(error, file=sys.stderr)
        return 2
    problems = check(argv[1], layers)
    for relative, number, text in problems:
        print(f"{relative}:{number}: {text}")
    if problems:
        print(f"{len(problems)} include(s) against the layer edges", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
