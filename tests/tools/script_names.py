"""Checks a written spectrogram script: it must compile, and every literal that names the SAC file
(the argument of read(), the value given to sacfile, the label and the titles) is read back with
ast.literal_eval. Prints those values separated by NUL bytes; exits 1 when the script does not compile."""
import ast
import py_compile
import sys

path = sys.argv[1]
try:
    py_compile.compile(path, doraise=True)
except py_compile.PyCompileError as e:
    print(e, file=sys.stderr)
    sys.exit(1)
source = open(path, encoding="utf-8").read()
tree = ast.parse(source)
found = []


def keep(node):
    if isinstance(node, ast.Constant) and isinstance(node.value, str):
        found.append((node.lineno, node.col_offset, ast.literal_eval(ast.get_source_segment(source, node))))


for node in ast.walk(tree):
    if isinstance(node, ast.Call):
        name = getattr(node.func, "id", None) or getattr(node.func, "attr", None)
        if name in ("read", "title", "set_title") and node.args:
            keep(node.args[0])
        for kw in node.keywords:
            if kw.arg == "label" and name == "plot":
                keep(kw.value)
    if isinstance(node, ast.Assign) and getattr(node.targets[0], "id", None) == "sacfile":
        keep(node.value)
found.sort()
sys.stdout.buffer.write("\0".join(v for _, _, v in found).encode("utf-8", "surrogateescape"))
