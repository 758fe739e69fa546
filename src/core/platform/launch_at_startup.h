#pragma once

#include <QString>
#include <QStringList>

namespace korvella {

// Start at login as an XDG autostart entry ("<name>.desktop" under the autostart folder).
class LaunchAtStartup {
public:
    // `autostartFolder` defaults to the user's XDG config folder + "/autostart".
    explicit LaunchAtStartup(QString autostartFolder = {});
    void setup(const QString& appName, const QString& executablePath, const QStringList& arguments);
    bool enable();
    bool disable();
    bool isEnabled() const;
    QString entryPath() const;
    // The Exec line: the executable path quoted (so a path with blanks cannot be split into another
    // program and arguments), then the arguments, each quoted when needed.
    QString commandLine() const;
    static QString quoteArgument(const QString& argument);

private:
    QString m_folder;
    QString m_appName;
    QString m_executable;
    QStringList m_arguments;
};

} // namespace korvella
