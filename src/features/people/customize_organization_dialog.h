#pragma once

#include "data/models/organization.h"
#include "features/people/people_dialog_rules.h"
#include "shared/components/search/pressable_control.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class PeopleDialogButton;
class ProviderContainer;

// A 36 by 36 square of the customise dialog: a colour swatch (its colour, a ring, glow and check when marked) or an
// icon tile (the no-icon tile shows the initial; marked tiles take the working colour).
class CustomizeOrganizationTile : public PressableControl {
    Q_OBJECT
public:
    enum class Kind { swatch, noIcon, icon };
    CustomizeOrganizationTile(Kind kind, QColor swatch, char32_t icon, QString initial, std::function<void()> onPressed,
                              QWidget* parent = nullptr);
    Kind kind() const { return m_kind; }
    QColor swatchColor() const { return m_swatch; }
    char32_t icon() const { return m_icon; }
    bool marked() const { return m_marked; }
    void setMarked(bool marked);
    // The working colour icon tiles draw a mark in.
    void setWorkingColor(QColor color);
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind m_kind;
    QColor m_swatch;
    char32_t m_icon;
    QString m_initial;
    QColor m_working;
    bool m_marked = false;
};

// "Customize Organization": a preview, the twelve swatches and the icon tiles, "Cancel" and "Save". Nothing
// changes until "Save", which answers the working choice.
class CustomizeOrganizationDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 320;

    CustomizeOrganizationDialog(const Organization& organization,
                                std::function<void(std::optional<CustomizeOrganizationChoice>)> done,
                                QWidget* parent = nullptr);

    const CustomizeOrganizationChoice& choice() const { return m_choice; }
    const QList<CustomizeOrganizationTile*>& swatches() const { return m_swatches; }
    // The no-icon tile first, then one per row of the icon table.
    const QList<CustomizeOrganizationTile*>& iconTiles() const { return m_iconTiles; }
    PeopleDialogButton* saveButton() const { return m_save; }
    PeopleDialogButton* cancelButton() const { return m_cancel; }
    // What the preview shows: the icon, or none when it shows the initials.
    std::optional<char32_t> previewIcon() const;
    const QString& initials() const { return m_initials; }

    void chooseColor(const QColor& color);
    // None: the no-icon tile.
    void chooseIcon(std::optional<QString> icon);
    void save();
    void cancel();

    QSize sizeHint() const override;

private:
    void refresh();

    CustomizeOrganizationChoice m_choice;
    QString m_initials;
    std::function<void(std::optional<CustomizeOrganizationChoice>)> m_done;
    QWidget* m_preview = nullptr;
    QList<CustomizeOrganizationTile*> m_swatches;
    QList<CustomizeOrganizationTile*> m_iconTiles;
    PeopleDialogButton* m_cancel = nullptr;
    PeopleDialogButton* m_save = nullptr;
};

// Opens "Customize Organization" for `organization` over `context`'s window. "Save" updates the organization
// (its colour and icon; the no-icon tile clears the icon); a failure shows the error toast while `context` lives.
void openCustomizeOrganizationDialog(QWidget* context, ProviderContainer& container, Organization organization);

} // namespace korvella
