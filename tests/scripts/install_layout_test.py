#!/usr/bin/env python3
"""Installs the build into a temporary prefix and checks what the desktop needs lies where the XDG rules look:
the executable, a desktop entry that desktop-file-validate accepts and whose Exec and Icon resolve, and the app
icon in every hicolor size.

Usage: install_layout_test.py BUILD_DIR"""
import configparser
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = pathlib.Path(sys.argv.pop(1) if len(sys.argv) > 1 else "build/ci").resolve()
SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


class InstallLayout(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="korvella-install-")
        cls.prefix = pathlib.Path(cls.tmp.name)
        done = subprocess.run(["cmake", "--install", str(BUILD), "--prefix", str(cls.prefix)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("cmake --install failed:\n" + done.stdout + done.stderr)
        cls.entry = cls.prefix / "share" / "applications" / "korvella.desktop"

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_entry_is_valid(self):
        self.assertTrue(self.entry.is_file(), "the entry is named korvella.desktop")
        tool = shutil.which("desktop-file-validate")
        self.assertIsNotNone(tool, "desktop-file-utils is installed by scripts/install-deps")
        done = subprocess.run([tool, str(self.entry)], capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(done.stdout.strip(), "", "no warnings either")

    def test_exec_and_icon_resolve_under_the_prefix(self):
        parser = configparser.ConfigParser(interpolation=None)
        parser.optionxform = str
        parser.read(self.entry)
        entry = parser["Desktop Entry"]
        program = entry["Exec"].split()[0]
        self.assertTrue((self.prefix / "bin" / program).is_file(), program + " is installed in bin")
        self.assertEqual(entry["Icon"], "korvella")
        for size in SIZES:
            icon = self.prefix / "share" / "icons" / "hicolor" / f"{size}x{size}" / "apps" / "korvella.png"
            self.assertTrue(icon.is_file(), str(icon))
            # A PNG of the size its folder names.
            data = icon.read_bytes()
            self.assertEqual(data[:8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual((int.from_bytes(data[16:20], "big"), int.from_bytes(data[20:24], "big")), (size, size))
        self.assertTrue((self.prefix / "share" / "icons" / "hicolor" / "scalable" / "apps" / "korvella.svg").is_file())

    def test_tray_images_lie_where_the_tray_falls_back_to(self):
        for name in ("logo", "logo_syncing", "logo_offline", "logo_error"):
            self.assertTrue((self.prefix / "share" / "korvella" / "images" / "tray" / (name + ".png")).is_file(), name)


if __name__ == "__main__":
    unittest.main()
