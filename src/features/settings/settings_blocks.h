#pragma once

#include "shared/components/icon/icon_view.h"
#include "shared/components/text/wrapped_label.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class HoverSurface;
class ScheduleSwitch;

// A text of the settings blocks in one of their type roles; its colour follows the theme.
class SettingsText : public WrappedLabel {
    Q_OBJECT
public:
    enum class Role { cardTitle, rowTitle, subtitle, infoLabel, actionLabel };
    enum class Tone { primary, secondary, muted };
    SettingsText(const QString& text, Role role, Tone tone, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void applyTone();
    Tone m_tone;
};

// The colour of a tone in the theme `context` sits in.
QColor settingsToneColor(const QWidget* context, SettingsText::Tone tone);

// An icon of the settings blocks in one of their tones, following the theme.
class SettingsIcon : public IconView {
    Q_OBJECT
public:
    SettingsIcon(char32_t glyph, qreal size, SettingsText::Tone tone, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    SettingsText::Tone m_tone;
};

// A line one unit high in the divider colour.
class SettingsDivider : public QWidget {
    Q_OBJECT
public:
    explicit SettingsDivider(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {1, 1}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A group of settings: the plain section header (icon, title in capitals, a rule) over its cards, 12 apart.
class SettingsSection : public QWidget {
    Q_OBJECT
public:
    SettingsSection(const QString& title, char32_t icon, const QList<QWidget*>& cards, QWidget* parent = nullptr);
};

// A rounded card of rows, one divider between each two; an optional title and description above them.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    SettingsCard(std::optional<QString> title, std::optional<QString> description, const QList<QWidget*>& rows,
                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A title and subtitle with a switch on the right; only the switch takes input.
class SettingsSwitchRow : public QWidget {
    Q_OBJECT
public:
    SettingsSwitchRow(const QString& title, const QString& subtitle, bool value, std::function<void(bool)> onChange,
                      QWidget* parent = nullptr);
    ScheduleSwitch* toggle() const { return m_switch; }

private:
    ScheduleSwitch* m_switch;
};

// A whole-row tap target with the shared hover highlight; the link and action rows are made of it.
class SettingsTapRow : public QWidget {
    Q_OBJECT
public:
    SettingsTapRow(QWidget* content, std::function<void()> onTap, QWidget* parent = nullptr);
    HoverSurface* surface() const { return m_surface; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_onTap;
    HoverSurface* m_surface;
    bool m_pressed = false;
};

// Icon, title, an optional trailing view and a chevron; the whole row opens.
class SettingsLinkRow : public SettingsTapRow {
    Q_OBJECT
public:
    SettingsLinkRow(char32_t icon, const QString& title, QWidget* trailing, std::function<void()> onTap,
                    QWidget* parent = nullptr);
};

// Icon and label in the secondary colour, without chevron; the whole row acts.
class SettingsActionRow : public SettingsTapRow {
    Q_OBJECT
public:
    SettingsActionRow(char32_t icon, const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
};

// A title (and subtitle) with a control: side by side while the window is at least 480 wide, stacked below.
class SettingsControlRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int stackBelowWidth = 480;
    SettingsControlRow(const QString& title, std::optional<QString> subtitle, QWidget* control,
                       QWidget* parent = nullptr);
    bool stacked() const { return m_stacked; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void arrange(int windowWidth);

    QWidget* m_text;
    QWidget* m_control;
    QWidget* m_watched = nullptr;
    bool m_stacked = false;
    bool m_arranged = false;
};

// A read-only label in capitals over its value.
class SettingsInfoRow : public QWidget {
    Q_OBJECT
public:
    SettingsInfoRow(const QString& label, const QString& value, QWidget* parent = nullptr);
};

} // namespace korvella
