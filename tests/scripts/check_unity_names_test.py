#!/usr/bin/env python3
"""The unity-name check on small fixture trees: names that would meet in one batch are reported, the rest pass."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-unity-names"

# Two files of one library, with everything that may repeat between them.
CLEAN_A = """
#include "core/a.h"
#define KORVELLA_LOCAL_MACRO 1
namespace korvella {
namespace {
constexpr int kOnlyInA = 3;
QString helperOfA(const QString& s) { return s + "}{"; }   // braces inside a string
struct OnlyInA { int value = 0; };
} // namespace
int Shared::member() const { return kOnlyInA; }            // a member of a class: not file-local
void publicFunction();                                     // has external linkage
const char* textWith = R"(namespace { int fake; })";
} // namespace korvella
#undef KORVELLA_LOCAL_MACRO
"""
CLEAN_B = """
#define KORVELLA_LEFT_DEFINED 1
namespace korvella::test {
namespace {
constexpr int kOnlyInA = 4;   // another named namespace: korvella::test, not korvella
}
}
namespace korvella {
namespace {
/* QString helperOfA() { } in a comment */
void PrintTo(const Task&, std::ostream*) {}   // GoogleTest's printer: overloaded by design
int Shared::member2() const { int helperOfA = 1; return helperOfA; }
}
}
"""
CLEAN_PRINT = "namespace korvella { namespace { void PrintTo(const Note&, std::ostream*) {} } }\n"

# (planted file text, the name the report must give)
CLASHES = [
    ("namespace korvella { namespace { constexpr int kOnlyInA = 5; } }\n", "korvella::kOnlyInA"),
    ("namespace korvella { namespace {\nQString helperOfA(int n) {\n return {}; }\n} }\n", "korvella::helperOfA"),
    ("namespace korvella { namespace { struct OnlyInA; } }\n", "korvella::OnlyInA"),
    ("namespace korvella { const int kOnlyInA = 1; }\n", "korvella::kOnlyInA"),
    ("namespace korvella { static bool helperOfA() { return true; } }\n", "korvella::helperOfA"),
    ("namespace korvella::test { namespace { int kOnlyInA = 0; } }\n", "korvella::test::kOnlyInA"),
    # Left defined in one file, defined again in another; one undone at the end of its file may repeat.
    ("#define KORVELLA_LOCAL_MACRO 1\n#define KORVELLA_LEFT_DEFINED 2\n", "#define KORVELLA_LEFT_DEFINED"),
]


def write_tree(root, files):
    for rel, text in files.items():
        path = root / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text, encoding="utf-8")


def run_check(root):
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root)],
                          capture_output=True, text=True, check=False)


class CheckUnityNames(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.dir.name)
        write_tree(self.root, {
            "src/core/a.cpp": CLEAN_A,
            "src/core/b.cpp": CLEAN_B,
            "tests/unit/core/print_test.cpp": CLEAN_PRINT,
            "tests/unit/core/print2_test.cpp": CLEAN_PRINT,
            # Another library: the same names do not meet.
            "src/data/a.cpp": CLEAN_A,
        })

    def tearDown(self):
        self.dir.cleanup()

    def test_clean_tree_passes(self):
        result = run_check(self.root)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout, "")

    def test_planted_clash_is_reported_with_both_files(self):
        for text, name in CLASHES:
            with self.subTest(name=name, text=text):
                planted = self.root / "src/core/planted.cpp"
                planted.write_text(text, encoding="utf-8")
                try:
                    result = run_check(self.root)
                finally:
                    planted.unlink()
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(f"korvella_core: {name} is file-local in", result.stdout)
                self.assertIn("src/core/planted.cpp", result.stdout)


if __name__ == "__main__":
    unittest.main()
