#pragma once

#include <QByteArray>
#include <QString>

namespace korvella {

// Registers the fonts built into the resources (Manrope, Material Icons) once per process and maps the family
// names the code uses ("Satoshi", "MaterialIcons") onto them. Safe to call more than once; returns false
// when a font could not be loaded (the app then falls back to system fonts).
bool registerBundledFonts();

// The family name of the bundled icon font as the font database knows it.
QString iconFontFamily();

// The bundled icon font file itself; empty when it could not be loaded. Drawn from directly, it is the bundled
// file that is used: the family name may also match a compressed copy the system has (a WOFF2 file), which the
// font library would inflate every time it opens it.
QByteArray iconFontData();

// Resource path of the application logo (SVG).
inline constexpr const char* logoResourcePath = ":/korvella/images/logo.svg";

} // namespace korvella
