#pragma once

#include "shared/components/search/pressable_control.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace korvella {

// Where the footer reads the running version and the bundled changelog; either may throw.
struct SettingsVersionSources {
    std::function<QCoro::Task<QString>()> version;
    std::function<QCoro::Task<QString>()> changelog;

    // The executable's version and the bundled CHANGELOG.md.
    static SettingsVersionSources running();
};

// The last line of the settings screen: "Korvella <version>", a button that opens the changelog when the bundled
// one has a version section. Nothing at all while the version is not known.
class SettingsVersionFooter : public PressableControl {
    Q_OBJECT
public:
    explicit SettingsVersionFooter(QWidget* parent = nullptr);
    explicit SettingsVersionFooter(SettingsVersionSources sources, QWidget* parent = nullptr);

    // Reads the version, then the changelog; each failure is logged and leaves its value unset. Never throws.
    QCoro::Task<> load();

    const std::optional<QString>& version() const { return m_version; }
    const std::optional<QString>& changelog() const { return m_changelog; }
    QString text() const;
    // How many times the loads changed what the footer shows.
    int redraws() const { return m_redraws; }
    void click() { activate(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool takesPresses() const override { return m_changelog.has_value(); }
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void changed();
    void openChangelog();

    SettingsVersionSources m_sources;
    std::optional<QString> m_version;
    std::optional<QString> m_changelog;
    bool m_started = false;
    int m_redraws = 0;
};

} // namespace korvella
