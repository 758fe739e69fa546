#pragma once

#include "app/shell/panel_flags.h"
#include "core/async/timer.h"
#include "core/state/notifier.h"
#include "core/state/provider.h"
#include "core/state/subscription.h"
#include "shared/components/detail_panel/detail_panel_state.h"
#include "shared/components/detail_panel/resizable_panel.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

namespace korvella {

class AnimationController;
class ProviderContainer;

// The timers of the shell's delayed saves; tests give manual ones.
extern const Provider<TimerFactory*> shellTimersProvider;

// The panel's width: 320 until the stored detail_panel_width (clamped to 280..900) is read; a change is
// stored 300 ms after the last one.
class DetailPanelWidthNotifier : public Notifier<double> {
public:
    static constexpr double minWidth = 280;
    static constexpr double maxWidth = 900;
    static constexpr const char* preferenceKey = "detail_panel_width";
    ~DetailPanelWidthNotifier() override;
    double build(Ref& ref) override;
    void setWidth(double requested, double maximum);
    void load();
    void save(double width);

private:
    std::unique_ptr<Timer> m_saveTimer;
    double m_pendingWidth = 0;
};

extern const NotifierProvider<DetailPanelWidthNotifier> detailPanelWidthProvider;

// The strip at the right edge that shows a hidden panel again: a bordered strip with a tab holding a chevron
// at its middle, tinted while hovered.
class DetailPanelExpandHandle : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripWidth = 20;
    static constexpr QSize tabSize{16, 56};
    explicit DetailPanelExpandHandle(std::function<void()> onTap, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {stripWidth, 100}; }
    bool hovering() const { return m_hovering; }
    // The tab's rectangle in the strip's coordinates.
    QRect tabRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_hovering = false;
};

// The panel's body: its header and the shown item.
class DetailPanelView : public QWidget {
    Q_OBJECT
public:
    DetailPanelView(ProviderContainer& container, QWidget* parent = nullptr);
    // The header's back button label, or empty when there is none.
    static QString backLabel(const DetailPanelContent& content, const QString& location);
    static QString titleFor(const DetailPanelContent& content);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void show(const DetailPanelContent& content);
    ProviderContainer& m_container;
    QWidget* m_header = nullptr;
    QWidget* m_body = nullptr;
    Subscription m_content;
};

// Wraps the page of the wide layout: from 1100 pixels of its own width it docks the panel beside the page.
class DetailPanelHost : public QWidget {
    Q_OBJECT
public:
    static constexpr int dockFrom = 1100;
    DetailPanelHost(ProviderContainer& container, QWidget* page, QWidget* parent = nullptr);
    ~DetailPanelHost() override;
    void setPage(QWidget* page, const QString& location);
    bool docked() const { return m_docked; }
    ResizablePanel* panel() const { return m_panel; }
    DetailPanelExpandHandle* expandHandle() const { return m_expand; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    ProviderContainer& m_container;
    // The window can outlive the container at quit; the destructor then has nobody to tell.
    QPointer<QWidget> m_page;
    ResizablePanel* m_panel;
    DetailPanelExpandHandle* m_expand;
    std::optional<QString> m_lastLocation;
    bool m_docked = false;
    Subscription m_visible;
    Subscription m_width;
};

} // namespace korvella
