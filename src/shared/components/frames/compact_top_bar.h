#pragma once

#include "shared/components/search/icon_button.h"

#include <QEvent>
#include <QWidget>

namespace korvella {

// What a compact top bar asks of the frame around it. It travels up the bar's ancestors until one accepts it:
// the compact frame opens the command palette or its drawer; with none on screen nothing happens.
class TopBarRequestEvent : public QEvent {
public:
    enum class Request { search, menu };
    explicit TopBarRequestEvent(Request request);
    static QEvent::Type type();
    Request request() const { return m_request; }

    // Sends the request to each ancestor of `from` in turn; true when one accepted it.
    static bool send(QWidget* from, Request request);

private:
    Request m_request;
};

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
