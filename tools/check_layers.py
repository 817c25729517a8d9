#!/usr/bin/env python3
"""Holds the includes of the science and the GUI folders to the layer edges declared in CMake.

Usage: check_layers.py <source root> <layer table>

The layer table is the one CMake writes (build/layers.txt), one layer a line:
    <layer> [kind=gui] dirs=<folder>,<folder> uses=<layer>,<layer>
A file of a layer may include files of its own layer and of every layer it uses, directly or through
the layers those use. Science layers never include a GUI folder (*/ui/, platform/qt/, app/) or a Qt
header. A GUI layer (kind=gui) may include every science layer and Qt, but of the GUI folders only its
own and those of the GUI layers it uses; a ui folder that no GUI layer declares is an offence of its
own. Prints one line per offence and exits 1 when there is any, 0 otherwise.
"""

import os
import re
import sys

SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc")
QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLED = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
QT_HEADER = re.compile(r"^(Q[A-Z]\w*|Qt\w*/)")
GUI_FOLDER = re.compile(r"(^|/)ui/|^platform/qt/|^app/")


class Layer:
    def __init__(self, dirs, uses, gui):
        self.dirs = dirs
        self.uses = uses
        self.gui = gui


def read_table(path):
    """Layer name -> Layer; ValueError on a malformed or inconsistent table."""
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
                if not sep or key not in ("dirs", "uses", "kind"):
                    raise ValueError(f"{path}:{number}: cannot read '{field}'")
                values[key] = value
            kind = values.get("kind", "")
            if kind not in ("", "gui"):
                raise ValueError(f"{path}:{number}: unknown kind '{kind}'")
            split = lambda key: [v for v in values.get(key, "").split(",") if v]
            layers[name] = Layer(split("dirs"), split("uses"), kind == "gui")
    for name, layer in layers.items():
        for used in layer.uses:
            if used not in layers:
                raise ValueError(f"{path}: layer '{name}' uses unknown layer '{used}'")
            if layers[used].gui and not layer.gui:
                raise ValueError(f"{path}: science layer '{name}' uses GUI layer '{used}'")
    return layers


def reachable(layers):
    """Layer -> every layer it may include (itself, what it uses, and what those use)."""
    result = {}
    for name in layers:
        seen = {name}
        todo = list(layers[name].uses)
        while todo:
            used = todo.pop()
            if used not in seen:
                seen.add(used)
                todo.extend(layers[used].uses)
        result[name] = seen
    return result


def resolve(relative, target):
    """The include's path from the source root: "../plot/axes.h" names a file from this one's folder."""
    if target.startswith("."):
        target = os.path.normpath(os.path.join(os.path.dirname(relative), target))
        target = target.replace(os.sep, "/")
    return target


class Tree:
    """Which layer each folder of the source tree belongs to."""

    def __init__(self, layers):
        self.science = {}
        self.gui = {}
        for name, layer in layers.items():
            for folder in layer.dirs:
                (self.gui if layer.gui else self.science)[folder] = name

    def gui_layer(self, path):
        """The GUI layer whose folder holds the path (the deepest one), or None."""
        best = None
        for folder, name in self.gui.items():
            if path.startswith(folder + "/") and (best is None or len(folder) > len(best[0])):
                best = (folder, name)
        return best[1] if best else None

    def science_layer(self, path):
        return self.science.get(path.split("/", 1)[0])


def source_files(root, folder):
    """The source files under the folder (relative to root), with the folders they lie in."""
    top = os.path.join(root, folder)
    for base, subdirs, files in os.walk(top):
        subdirs.sort()
        relative_base = os.path.relpath(base, root).replace(os.sep, "/")
        for file_name in sorted(files):
            if file_name.endswith(SOURCE_ENDINGS):
                yield relative_base, f"{relative_base}/{file_name}"


def includes(root, relative):
    """(line number, quoted target or None, angled target or None) of every include of the file."""
    with open(os.path.join(root, relative), encoding="utf-8", errors="replace") as source:
        for number, line in enumerate(source, 1):
            quoted = QUOTED.match(line)
            angled = ANGLED.match(line)
            if quoted or angled:
                yield number, quoted.group(1) if quoted else None, angled.group(1) if angled else None


def check(root, layers):
    """Offences as (file, line number, text), science folders first, in file order."""
    tree = Tree(layers)
    allowed = reachable(layers)
    problems = []
    undeclared = set()
    for folder in sorted(tree.science):
        layer = tree.science[folder]
        for base, relative in source_files(root, folder):
            if GUI_FOLDER.search(base + "/"):
                if tree.gui_layer(relative) is None:
                    undeclared.add(ui_folder(base))
                continue
            problems.extend(check_science_file(root, relative, layer, allowed[layer], tree))
    for folder in sorted(undeclared):
        problems.append((folder, 0, f"the GUI folder {folder} is in no GUI layer (kelmu_gui_layer)"))
    for folder in sorted(tree.gui):
        layer = tree.gui[folder]
        for _, relative in source_files(root, folder):
            if tree.gui_layer(relative) == layer:
                problems.extend(check_gui_file(root, relative, layer, allowed[layer], tree))
    return problems


def ui_folder(base):
    """The ui folder itself ("tables/ui") of a folder inside it."""
    parts = base.split("/")
    return "/".join(parts[: parts.index("ui") + 1]) if "ui" in parts else base


def check_science_file(root, relative, layer, allowed, tree):
    problems = []
    for number, quoted, angled in includes(root, relative):
        if angled and QT_HEADER.match(angled):
            problems.append((relative, number, f"Qt header <{angled}> in the {layer} layer"))
        if not quoted:
            continue
        target = resolve(relative, quoted)
        if "/" not in target:
            continue  # a file beside this one
        if GUI_FOLDER.search(target):
            problems.append((relative, number, f'GUI header "{target}" in the {layer} layer'))
            continue
        target_layer = tree.science_layer(target)
        if target_layer is not None and target_layer not in allowed:
            problems.append((relative, number, f'"{target}" of the {target_layer} layer in the {layer} layer'))
    return problems


def check_gui_file(root, relative, layer, allowed, tree):
    problems = []
    for number, quoted, _ in includes(root, relative):
        if not quoted:
            continue
        target = resolve(relative, quoted)
        if "/" not in target:
            continue
        target_layer = tree.gui_layer(target)
        if target_layer is None:
            if GUI_FOLDER.search(target):
                problems.append((relative, number, f'"{target}" of no GUI layer in the {layer} layer'))
            continue  # science: below every GUI layer
        if target_layer not in allowed:
            problems.append((relative, number, f'"{target}" of the {target_layer} layer in the {layer} layer'))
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
