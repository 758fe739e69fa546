/*
 * Writes, removes and checks the desktop entry that starts the program at login. setup() has to
 * come first, because the name, executable and arguments it stores shape both the file's path and
 * its Exec line. enable() writes what commandLine() builds and isEnabled() compares with the same
 * text, so a change to the quoting makes entries written earlier count as disabled.
 */
#include "core/platform/launch_at_startup.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace korvella {

LaunchAtStartup::LaunchAtStartup(QString autostartFolder)
    : m_folder(std::move(autostartFolder)) {
    if (m_folder.isEmpty())
        m_folder = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) + QStringLiteral("/autostart");
}

void LaunchAtStartup::setup(const QString& appName, const QString& executablePath, const QStringList& arguments) {
    m_appName = appName;
    m_executable = executablePath;
    m_arguments = arguments;
}

QString LaunchAtStartup::entryPath() const {
    return m_folder + QLatin1Char('/') + m_appName + QStringLiteral(".desktop");
}

QString LaunchAtStartup::quoteArgument(const QString& argument) {
    // Desktop-entry quoting: double quotes, with backslash before ", `, $ and \ inside.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`=%");
    // An empty argument has to be written as "" or it would vanish from the command line.
    bool needs = argument.isEmpty();
    for (QChar c : argument)
        needs = needs || reserved.contains(c);
    if (!needs)
        return argument;
    QString out = QStringLiteral("\"");
    for (QChar c : argument) {
        // For example, 50% $x becomes "50%% \$x".
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        // A literal percent is written twice in an Exec line.
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    return out + QLatin1Char('"');
}

QString LaunchAtStartup::commandLine() const {
    // The executable is always quoted, blanks or not.
    QString path = quoteArgument(m_executable);
    // quoteArgument() leaves a plain path such as /opt/app bare, so the quotes are added here; a
    // path it has quoted is not wrapped twice.
    if (!path.startsWith(QLatin1Char('"')))
        path = QLatin1Char('"') + path + QLatin1Char('"');
    QStringList parts{path};
    for (const QString& a : m_arguments)
        parts.append(quoteArgument(a));
    return parts.join(QLatin1Char(' '));
}

bool LaunchAtStartup::enable() {
    if (m_appName.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    // QSaveFile writes to a temporary file until commit(), so a failed write leaves an earlier
    // entry as it was.
    QSaveFile file(entryPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString entry =
        QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2\nX-GNOME-Autostart-enabled=true\n")
            .arg(m_appName, commandLine());
    file.write(entry.toUtf8());
    return file.commit();
}

bool LaunchAtStartup::disable() {
    // No entry counts as success; false means that an existing file could not be removed.
    return !QFile::exists(entryPath()) || QFile::remove(entryPath());
}

bool LaunchAtStartup::isEnabled() const {
    // Only an entry that starts this executable counts: one left by a copy in another folder does not.
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString exec = QStringLiteral("Exec=");
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // The first Exec line decides, and its arguments must match as well as the executable.
        if (line.startsWith(exec))
            return line.mid(exec.size()) == commandLine();
    }
    return false;
}

} // namespace korvella
