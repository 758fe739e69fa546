#!/usr/bin/env python3
"""The layering check on small fixture trees: a clean tree passes, each planted upward include is reported."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layers"

# Every include here runs down or sideways, never up.
CLEAN_TREE = {
    "src/core/log/log.h": "#pragma once\n",
    "src/core/json/json.h": "#pragma once\n#include <nlohmann/json_fwd.hpp>\n",
    "src/core/network/api_client.h": '#pragma once\n#include "core/json/json.h"\n#include "core/log/log.h"\n',
    "src/core/storage/offline_queue.cpp": '#include "core/network/api_client.h"\n',
    "src/core/services/sync.cpp": '#include "core/storage/offline_queue.h"\n#include "core/network/api_client.h"\n',
    "src/core/version.h": "#pragma once\n",
    "src/data/models/task.h": '#pragma once\n#include "core/json/json.h"\n#include "core/version.h"\n',
    "src/shared/utils/labels.h": '#pragma once\n#include "data/models/task.h"\n#include <QString>\n',
    "src/features/tasks/task_list.cpp": '#include "shared/utils/labels.h"\n#include "features/tags/tag.h"\n',
    "src/features/tags/tag.h": '#pragma once\n#include "features/tasks/task_list.h"\n',
    "src/features/editor/engine/doc.h": '#pragma once\n#include "data/models/task.h"\n#include "features/editor/engine/run.h"\n',
    "src/app/main.cpp": '#include "features/tasks/task_list.h"\n#include "core/services/sync.h"\n',
    # Outside src/ nothing is checked: tests see every layer.
    "tests/unit/app/main_test.cpp": '#include "app/app_root.h"\n',
    "README.md": '#include "app/app_root.h"\n',
}

# (file, planted line, what the report must name)
UPWARD = [
    ("src/core/json/json.h", '#include "features/tasks/task_list.h"', "features is above core"),
    ("src/core/log/log.h", '#include <data/models/task.h>', "data is above core"),
    ("src/data/models/task.h", '  #  include "shared/utils/labels.h"', "shared is above data"),
    ("src/shared/utils/labels.h", '#include "features/tags/tag.h"', "features is above shared"),
    ("src/features/tags/tag.h", '#include "app/app_root.h"', "app is above features"),
    ("src/core/network/api_client.h", '#include "core/storage/offline_queue.h"', "core/storage is above core/network"),
    ("src/core/network/api_client.h", '#include "core/services/sync.h"', "core/services is above core/network"),
    ("src/core/json/json.h", '#include "core/log/log.h"\n#include "core/time/clock.h"', "core/time is above core/json"),
    ("src/core/json/json.h", '#include "core/widgets/x.h"', "core/widgets has no place"),
    ("src/features/editor/engine/doc.h", '#include "shared/utils/labels.h"', "builds on core and data only"),
    ("src/features/editor/engine/doc.h", '#include "features/tags/tag.h"', "builds on core and data only"),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def run_check(root, *files):
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root), *files],
                          capture_output=True, text=True, check=False)


class CheckLayers(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.dir.name)
        write_tree(self.root, CLEAN_TREE)

    def tearDown(self):
        self.dir.cleanup()

    def test_clean_tree_passes(self):
        result = run_check(self.root)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_planted_upward_include_is_reported_with_its_line(self):
        for rel, line, reason in UPWARD:
            with self.subTest(file=rel, include=line):
                path = self.root / rel
                original = path.read_text(encoding="utf-8")
                path.write_text(original + line + "\n", encoding="utf-8")
                try:
                    result = run_check(self.root)
                finally:
                    path.write_text(original, encoding="utf-8")
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(reason, result.stdout)
                expected_line = len((original + line).splitlines())
                self.assertIn(f"{rel}:{expected_line}:", result.stdout)
                self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_unplaced_core_folder_is_reported(self):
        write_tree(self.root, {"src/core/widgets/button.h": "#pragma once\n"})
        result = run_check(self.root)
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/core/widgets/button.h:1: core/widgets has no place", result.stdout)

    def test_given_files_only_are_checked(self):
        write_tree(self.root, {"src/core/log/bad.h": '#include "app/app_root.h"\n'})
        self.assertEqual(run_check(self.root, "src/core/json/json.h", "README.md").returncode, 0)
        result = run_check(self.root, "src/core/log/bad.h")
        self.assertEqual(result.returncode, 1)
        self.assertIn("src/core/log/bad.h:1:", result.stdout)


if __name__ == "__main__":
    unittest.main()
