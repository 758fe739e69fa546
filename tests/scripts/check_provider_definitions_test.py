#!/usr/bin/env python3
"""The provider-definition check on a fixture tree: declarations pass, a definition in a header is reported."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-provider-definitions"

CLEAN = {
    "src/features/tasks/task_lists.h": (
        "#pragma once\n"
        "//   inline const auto doubledProvider = Provider<int>([](Ref& ref) { return 2; });\n"
        "extern const Provider<QList<Task>> somedayTasksProvider;\n"
        "extern const ProviderFamily<Provider<Task>, QString> taskByIdProvider;\n"),
    "src/features/tasks/task_lists.cpp": "extern const Provider<int> countProvider = Provider<int>([](Ref&) { return 1; });\n",
    "tests/support/rig.h": "inline const auto fakeProvider = Provider<int>([](Ref&) { return 1; });\n",
}

PLANTED = [
    "inline const auto todayProvider = Provider<int>([](Ref&) { return 1; });\n",
    "inline const auto familyProvider =\n    Provider<int>::family<QString>([](Ref&, const QString&) { return 1; });\n",
    "const NotifierProvider<Counter> counterProvider;\n",
    "inline const StateProvider<int> triggerProvider([](Ref&) { return 0; });\n",
]


class CheckProviderDefinitions(unittest.TestCase):
    def test_declarations_pass_and_each_definition_in_a_header_is_reported(self):
        with tempfile.TemporaryDirectory() as d:
            root = pathlib.Path(d)
            for rel, text in CLEAN.items():
                (root / rel).parent.mkdir(parents=True, exist_ok=True)
                (root / rel).write_text(text, encoding="utf-8")
            run = lambda: subprocess.run([sys.executable, str(SCRIPT), "--root", str(root)],
                                         capture_output=True, text=True, check=False)
            clean = run()
            self.assertEqual(clean.returncode, 0, clean.stdout)
            for text in PLANTED:
                with self.subTest(text=text):
                    planted = root / "src/shared/planted.h"
                    planted.parent.mkdir(parents=True, exist_ok=True)
                    planted.write_text("#pragma once\n" + text, encoding="utf-8")
                    result = run()
                    planted.unlink()
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn("src/shared/planted.h:2:", result.stdout)


if __name__ == "__main__":
    unittest.main()
