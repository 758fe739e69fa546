#!/usr/bin/env python3
"""The co_await temporaries check on small snippets: each shape GCC 12 mishandles is reported with its line, and the
ways of writing the same work that it gets right pass."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-coawait-temporaries"

# (what, the body of a coroutine, the shape reported or None)
CASES = [
    ("lambda capturing a weak_ptr", "co_await store->restore(id, [weak](int v) { use(weak, v); });", "[weak]"),
    ("init capture", "auto x = co_await run([self = shared_from_this()] { return 1; });", "[self = shared_from_this()]"),
    ("copy default", "co_return co_await run([=] { return id; });", "[=]"),
    ("lambda beside the awaited call", "const int n = co_await next() + call([name] { return 1; });", "[name]"),
    ("across lines", "co_await store->restore(\n    id,\n    [controller](const Json& o) { controller->set(o); });",
     "[controller]"),
    ("designated initializer", "co_await update(id, Request({.title = t, .clearDue = true}));",
     "a designated initializer"),
    ("named lambda", "std::function<void()> onDone = [weak] { use(weak); };\nco_await run(std::move(onDone));", None),
    ("started before the await", "auto running = run([weak] { use(weak); });\nco_await std::move(running);", None),
    ("reference and this captures", "co_await run([this, &count] { return count; });", None),
    ("no co_await in the statement", "detach(run([weak] { use(weak); }), tag);", None),
    ("subscript, not a lambda", "co_await send(items[index], {});", None),
    ("in a comment or a string", "co_await log(\"[weak] {\"); // [copy] { .a = 1 }", None),
    ("named aggregate", "Request cleared({.title = t});\nco_await update(id, std::move(cleared));", None),
]


def run_check(root, *files):
    return subprocess.run([sys.executable, str(SCRIPT), "--root", str(root), *files],
                          capture_output=True, text=True, check=False)


class CheckCoawaitTemporaries(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.dir.name)
        (self.root / "src" / "core").mkdir(parents=True)

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, body):
        text = "#include \"x.h\"\n\nQCoro::Task<> f() {\n    int before = 0;\n    " + body + "\n}\n"
        (self.root / "src" / "core" / name).write_text(text, encoding="utf-8")

    def test_each_shape_is_reported_at_its_statement_and_the_right_ways_pass(self):
        for what, body, shape in CASES:
            with self.subTest(case=what):
                self.write("unit.cpp", body)
                result = run_check(self.root)
                if shape is None:
                    self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
                    self.assertEqual(result.stdout, "")
                else:
                    self.assertEqual(result.returncode, 1, result.stdout)
                    self.assertIn("src/core/unit.cpp:5:", result.stdout)
                    self.assertIn(shape, result.stdout)
                    self.assertEqual(len(result.stdout.splitlines()), 1, result.stdout)

    def test_given_files_only_are_checked(self):
        self.write("bad.cpp", CASES[0][1])
        self.write("good.cpp", "co_await next();")
        self.assertEqual(run_check(self.root, "src/core/good.cpp").returncode, 0)
        self.assertEqual(run_check(self.root, "src/core/bad.cpp").returncode, 1)


if __name__ == "__main__":
    unittest.main()
