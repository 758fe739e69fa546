#pragma once

#include "core/state/provider.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace korvella {

class AnimationController;
class HelpAppBar;
class ProviderContainer;
class RouteNavigator;
class TimerFactory;
struct Guide;

// The timers of the help pages (the "Copied" look of code blocks); tests replace them.
extern const Provider<TimerFactory*> helpTimersProvider;

// The list of guides at "/settings/help": the featured guide first, then "GUIDES" and every other guide in order.
class HelpCenterPage : public QWidget {
    Q_OBJECT
public:
    HelpCenterPage(const QList<Guide>& guides, RouteNavigator* navigator, QWidget* parent = nullptr);
    // The slugs of the cards, top to bottom.
    QStringList cardSlugs() const;
    bool showsGuidesLabel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One guide at "/settings/help/<slug>": the table of contents (more than two sections), the sections with their
// cards, code blocks and callouts, and a button back to the top once scrolled past 400 pixels.
class GuidePage : public QWidget {
    Q_OBJECT
public:
    GuidePage(const QList<Guide>& guides, const QString& slug, RouteNavigator* navigator, TimerFactory& timers,
              QWidget* parent = nullptr);

    QString appBarTitle() const;
    bool found() const { return m_found; }
    // The titles of the table of contents' rows; empty when it shows none.
    QStringList tableOfContents() const { return m_toc; }
    QScrollArea* scrollArea() const { return m_scroll; }
    // The view of section `index`, once built.
    QWidget* sectionView(int index) const { return m_sections.value(index); }
    bool backToTopShown() const { return m_backToTopWanted; }
    // Scrolls until section `index` is in view (300 ms); nothing when it is not built.
    void revealSection(int index);
    void scrollToTop();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scrolled(int offset);
    void animateScroll(int target, int durationMs);
    void placeBackToTop();

    HelpAppBar* m_appBar = nullptr;
    QScrollArea* m_scroll = nullptr;
    QHash<int, QPointer<QWidget>> m_sections;
    QStringList m_toc;
    QWidget* m_backToTop = nullptr;
    AnimationController* m_fade = nullptr;
    AnimationController* m_scrollRun = nullptr;
    int m_scrollFrom = 0;
    int m_scrollTo = 0;
    bool m_found = false;
    bool m_backToTopWanted = false;
};

} // namespace korvella
