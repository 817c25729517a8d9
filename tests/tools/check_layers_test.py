#!/usr/bin/env python3
"""The layer check fails on includes against the edges and passes a tree that keeps to them.

Usage: check_layers_test.py <check_layers.py> [<layer table written by CMake>]
Each case builds a small source tree in a temporary folder and runs the check over it.
"""

import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = None
PROJECT_TABLE = None

# A table of the project's shape, so that the cases do not depend on a build folder.
TABLE = """# layer dirs=<folders> uses=<layers>
platform dirs=platform uses=
core dirs=core uses=platform
plot dirs=plot uses=core
tables dirs=tables uses=plot
wave dirs=wave uses=tables
analysis dirs=seismicity,maps uses=wave
formats dirs=formats uses=wave
ae dirs=ae uses=formats
acquisition dirs=acquisition uses=formats
session dirs=session uses=ae,acquisition,analysis
platform_qt kind=gui dirs=platform/qt uses=
plot_ui kind=gui dirs=plot/ui uses=platform_qt
tables_ui kind=gui dirs=tables/ui uses=plot_ui
acquisition_ui kind=gui dirs=acquisition/ui uses=tables_ui
app kind=gui dirs=app uses=acquisition_ui
"""

# Files every tree has; all of their includes keep to the edges.
GOOD_TREE = {
    "platform/dc.h": "#pragma once\n#include <cstdint>\n",
    "core/text.h": '#pragma once\n#include "platform/dc.h"\n',
    "core/text.cpp": '#include "core/text.h"\n#include "text.h"\n#include "./text.h"\n#include <string>\n',
    "plot/axes.cpp": '#include "../core/text.h"\n',
    "plot/axes.h": '#pragma once\n#include "core/text.h"\n#include "platform/dc.h"\n',
    "tables/table.h": '#include "plot/axes.h"\n',
    "seismicity/fit.h": '#include "maps/grid.h"\n#include "wave/trace.h"\n#include "plot/axes.h"\n',
    "maps/grid.h": '#include "seismicity/fit.h"\n',
    "wave/trace.h": '#include "tables/table.h"\n#include "core/text.h"\n',
    "formats/sac.cpp": '#include "wave/trace.h"\n#include "platform/dc.h"\n#include <gsl/gsl_cdf.h>\n',
    "ae/locate.cpp": '#include "formats/sac.h"\n',
    "acquisition/card.cpp": '#include "formats/sac.h"\n#include "wave/trace.h"\n',
    "session/record_session.h": '#include "acquisition/card.h"\n#include "ae/locate.cpp"\n#include "maps/grid.h"\n',
    # GUI folders may use Qt, every science layer and the GUI layers below them.
    "platform/qt/painter.cpp": '#include <QPainter>\n#include "platform/dc.h"\n#include "painter.h"\n',
    "plot/ui/view.cpp": '#include <QWidget>\n#include "platform/qt/painter.h"\n#include "session/record_session.h"\n',
    "tables/ui/grid.cpp": '#include "plot/ui/view.h"\n#include "../../platform/qt/painter.h"\n#include "tables/table.h"\n',
    "acquisition/ui/panel.cpp": '#include "tables/ui/grid.h"\n#include "plot/ui/view.h"\n',
    "app/main_frame.cpp": '#include "acquisition/ui/panel.h"\n#include "tables/ui/grid.h"\n#include "app/doc.h"\n',
    "core/notes.txt": '#include "plot/axes.h"\n',  # not a source file
}


def write_tree(root, files):
    for relative, text in files.items():
        path = os.path.join(root, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run_check(files, table=TABLE):
    """Exit code and output of the check over GOOD_TREE plus files."""
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, {**GOOD_TREE, **files})
        table_path = os.path.join(root, "layers.txt")
        with open(table_path, "w", encoding="utf-8") as f:
            f.write(table)
        done = subprocess.run(
            [sys.executable, CHECKER, root, table_path], capture_output=True, text=True, check=False
        )
        return done.returncode, done.stdout + done.stderr


class LayerCheckTest(unittest.TestCase):
    def test_tree_keeping_to_the_edges_passes(self):
        code, output = run_check({})
        self.assertEqual(code, 0, output)
        self.assertEqual(output, "")

    def test_includes_against_the_edges_fail_naming_file_and_line(self):
        cases = [
            ("core/numeric_var.cpp", '#include "core/text.h"\n#include "plot/axes.h"\n', 2, "plot"),
            ("core/numeric_var.cpp", '#include "seismicity/fit.h"\n', 1, "analysis"),
            ("platform/prompt.h", '#include "core/text.h"\n', 1, "core"),
            ("wave/trace_header.h", '#include "formats/sac_header.h"\n', 1, "formats"),
            ("plot/palette.h", '#include "maps/grid.h"\n', 1, "analysis"),
            ("tables/multi_var.h", '#include "wave/trace.h"\n', 1, "wave"),
            ("tables/multi_var.h", '#include "seismicity/fit.h"\n', 1, "analysis"),
            ("wave/trace.cpp", '#include "maps/grid.h"\n', 1, "analysis"),
            ("formats/sac.cpp", '#include "seismicity/fit.h"\n', 1, "analysis"),
            ("ae/locate.h", '#include "acquisition/card.h"\n', 1, "acquisition"),
            ("acquisition/io.cpp", '  #  include "ae/locate.h"\n', 1, "ae"),
            ("core/deep/inner.cpp", '#include "plot/axes.h"\n', 1, "plot"),
            ("core/text.cpp", '#include "../plot/axes.h"\n', 1, "plot"),
            ("core/deep/inner.cpp", '#include "../../wave/trace.h"\n', 1, "wave"),
        ]
        for relative, text, line, layer in cases:
            with self.subTest(file=relative, text=text):
                code, output = run_check({relative: text})
                self.assertEqual(code, 1, output)
                self.assertIn(f"{relative}:{line}:", output)
                self.assertIn(f"of the {layer} layer", output)

    def test_gui_and_qt_headers_fail_in_the_science_folders(self):
        cases = [
            ("core/text.cpp", "#include <QString>\n"),
            ("plot/image.cpp", "#include <QtGui/QImage>\n"),
            ("wave/trace.cpp", "#include <QtConcurrent/QtConcurrent>\n"),
            ("maps/grid.cpp", '#include "plot/ui/view.h"\n'),
            ("formats/sac.h", '#include "platform/qt/painter.h"\n'),
            ("tables/table.cpp", '#include "app/main_frame.h"\n'),
        ]
        for relative, text in cases:
            with self.subTest(file=relative, text=text):
                code, output = run_check({relative: text})
                self.assertEqual(code, 1, output)
                self.assertIn(f"{relative}:1:", output)

    def test_gui_folders_keep_to_their_edges(self):
        cases = [
            # A ui folder never includes the program's own folder.
            ("tables/ui/grid.cpp", '#include "app/kelmu_doc.h"\n', "app"),
            ("acquisition/ui/panel.cpp", '#include "../../app/kelmu_doc.h"\n', "app"),
            ("plot/ui/view.cpp", '#include "app/main_frame.h"\n', "app"),
            # Nor a ui folder it has not declared, nor one above it.
            ("tables/ui/grid.cpp", '#include "acquisition/ui/panel.h"\n', "acquisition_ui"),
            ("plot/ui/frame.cpp", '#include "tables/ui/grid.h"\n', "tables_ui"),
            ("platform/qt/app.cpp", '#include "plot/ui/view.h"\n', "plot_ui"),
        ]
        for relative, text, layer in cases:
            with self.subTest(file=relative, text=text):
                code, output = run_check({relative: text})
                self.assertEqual(code, 1, output)
                self.assertIn(f"{relative}:1:", output)
                self.assertIn(f"of the {layer} layer", output)

    def test_a_ui_folder_no_gui_layer_declares_fails(self):
        code, output = run_check({"maps/ui/map_view.cpp": '#include "plot/ui/view.h"\n'})
        self.assertEqual(code, 1, output)
        self.assertIn("maps/ui is in no GUI layer", output)
        code, output = run_check({"app/map.cpp": '#include "maps/ui/map_view.h"\n'})
        self.assertEqual(code, 1, output)
        self.assertIn('"maps/ui/map_view.h" of no GUI layer', output)

    def test_every_offence_is_reported(self):
        code, output = run_check(
            {"core/a.cpp": '#include "plot/axes.h"\n', "platform/b.h": '#include "wave/trace.h"\n'}
        )
        self.assertEqual(code, 1)
        self.assertIn("core/a.cpp:1:", output)
        self.assertIn("platform/b.h:1:", output)
        self.assertIn("2 include(s)", output)

    def test_malformed_or_inconsistent_table_is_an_error_not_a_pass(self):
        for table in (
            "core dirs=core needs=platform\n",
            "core dirs=core uses=nothing\n",
            "core kind=widget dirs=core uses=\n",
            "ui kind=gui dirs=plot/ui uses=\ncore dirs=core uses=ui\n",
        ):
            with self.subTest(table=table):
                code, output = run_check({}, table)
                self.assertEqual(code, 2, output)

    def test_the_project_table_forbids_the_upward_includes_it_replaced(self):
        if PROJECT_TABLE is None:
            self.skipTest("no layer table given")
        with open(PROJECT_TABLE, encoding="utf-8") as f:
            table = f.read()
        for relative, text in (
            ("core/numeric_var.cpp", '#include "plot/poly_plot.h"\n'),
            ("core/numeric_var.cpp", '#include "seismicity/statistics.h"\n'),
            ("wave/record_edit.cpp", '#include "seismicity/random.h"\n'),
            ("wave/record_sac.cpp", '#include "maps/great_circle.h"\n'),
            ("tables/draw/table_image.cpp", '#include "maps/gridded_model.h"\n'),
            ("formats/seed_record.cpp", '#include "maps/dem.h"\n'),
            ("wave/trace_header.h", '#include "formats/sac.h"\n'),
            ("session/record_session.cpp", '#include "app/kelmu_doc.h"\n'),
            ("tables/ui/grid.cpp", '#include "app/kelmu_doc.h"\n'),
            ("plot/ui/qz_frame.cpp", '#include "app/html_view.h"\n'),
            ("platform/qt/document.cpp", '#include "plot/ui/qz_view.h"\n'),
        ):
            with self.subTest(file=relative, text=text):
                code, output = run_check({relative: text}, table)
                self.assertEqual(code, 1, output)
        code, output = run_check({}, table)
        self.assertEqual(code, 0, output)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    CHECKER = os.path.abspath(sys.argv[1])
    if len(sys.argv) > 2:
        PROJECT_TABLE = os.path.abspath(sys.argv[2])
    unittest.main(argv=sys.argv[:1])
