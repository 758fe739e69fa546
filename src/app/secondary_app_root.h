#pragma once

#include "core/platform/multi_window_host.h"
#include "core/services/secondary_windows.h"
#include "core/state/subscription.h"
#include "shared/components/theme/app_colors.h"

#include <QColor>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace korvella {

class ProviderContainer;
class ScratchPadWindowView;

// The root view of a secondary window: the light or dark theme as the system prefers, and the user's theme choice
// from the page's first frame on, the window's own title bar, and the scratch-pad page as its only page; no router.
// It is on screen before the page: the window shows its frame at once, and its page once the session is known.
class SecondaryAppRoot : public QWidget {
    Q_OBJECT
public:
    explicit SecondaryAppRoot(QWidget* parent = nullptr);

    // Puts in the page, under `container`, which must outlive this view.
    void showPage(ProviderContainer& container, SecondaryWindowArgs args, WindowDefinition definition);
    ScratchPadWindowView* page() const;
    // The card the window draws inside its transparent edge: its border (and the shadow around it) in the theme.
    QRect cardRect() const;
    // Room around the card for its shadow; a frameless window has no frame of the system's to tell it apart.
    static constexpr int shadowMargin = 10;
    bool pagePainted() const { return m_pagePainted; }

signals:
    // The page has been painted for the first time.
    void pageFramePainted();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void followThemeChoice();
    void applyTheme();

    ProviderContainer* m_container = nullptr;
    QPointer<ScratchPadWindowView> m_page;
    bool m_pagePainted = false;
    bool m_followsThemeChoice = false;
    QPixmap m_frame; // the shadow, the border and the background, as last painted
    AppColors m_frameColors;
    QColor m_frameBackground;
    Subscription m_themeMode;
};

} // namespace korvella
