#pragma once

#include "shared/components/sidebar/route_navigator.h"

#include <QWidget>

class QGridLayout;
class QPushButton;

namespace korvella {

class ProviderContainer;

// The one welcome page of a new user: what the product holds, four feature cards and "Enter Korvella".
class WelcomePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int twoColumnsFrom = 720;
    WelcomePage(ProviderContainer& container, RouteNavigator* navigator, QWidget* parent = nullptr);
    bool busy() const { return m_busy; }
    void enter();
    // 2 at 720 or more, else 1.
    int cardColumns() const { return m_columns; }
    int sideMargin() const { return m_columns == 2 ? 32 : 20; }
    QPushButton* enterButton() const { return m_enter; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void arrangeCards(int width);
    ProviderContainer& m_container;
    RouteNavigator* m_navigator;
    QWidget* m_content;
    QGridLayout* m_cards;
    QList<QWidget*> m_cardWidgets;
    QPushButton* m_enter;
    int m_columns = 0;
    bool m_busy = false;
};

} // namespace korvella
