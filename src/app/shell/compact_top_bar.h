#pragma once

#include "shared/components/search/icon_button.h"

#include <QWidget>

namespace korvella {

// A round 40-pixel icon button of the compact top bar; its tooltip is its label.
class TopBarButton : public IconButton {
    Q_OBJECT
public:
    TopBarButton(char32_t icon, const QString& label, const QColor& color, std::function<void()> onPressed,
                 QWidget* parent = nullptr);
    QString label() const { return toolTip(); }
};

// The "Search" and "Menu" row that compact windows show above a page header, since they have no sidebar.
class CompactTopBar : public QWidget {
    Q_OBJECT
public:
    explicit CompactTopBar(QWidget* parent = nullptr);
    TopBarButton* searchButton() const { return m_search; }
    TopBarButton* menuButton() const { return m_menu; }

protected:
    bool event(QEvent* event) override;

private:
    void applyColors();
    TopBarButton* m_search;
    TopBarButton* m_menu;
};

} // namespace korvella
