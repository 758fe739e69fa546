#pragma once

#include "core/platform/multi_window_host.h"
#include "core/services/secondary_windows.h"

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <memory>

class QEventLoopLocker;
class QLabel;

namespace korvella {

class ProviderContainer;
class QuitSaves;
class ScratchPadBody;

// The title row of the pop-out window: the pad's icon, "Scratch Pad" and a faint drag handle. Dragging it moves the
// window (through the window system, so it works on X11 and Wayland), a double click maximises or restores it.
class ScratchPadWindowHeader : public QWidget {
    Q_OBJECT
public:
    explicit ScratchPadWindowHeader(QWidget* parent = nullptr);
    QLabel* titleLabel() const { return m_title; }

protected:
    bool event(QEvent* event) override;

private:
    void applyTheme();
    QLabel* m_title;
};

// The only page of the scratch-pad window (a secondary window, with its own container): the scratch pad panel
// filling the window under its own title row; its close closes the window.
class ScratchPadWindowView : public QWidget {
    Q_OBJECT
public:
    ScratchPadWindowView(ProviderContainer& container, SecondaryWindowArgs args, WindowDefinition definition,
                         QWidget* parent = nullptr);

    const SecondaryWindowArgs& args() const { return m_args; }
    const WindowDefinition& definition() const { return m_definition; }
    QLabel* titleLabel() const { return m_header->titleLabel(); }
    ScratchPadWindowHeader* header() const { return m_header; }
    ScratchPadBody* body() const { return m_body; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QCoro::Task<> sendBeforeExit(std::shared_ptr<QuitSaves> saves,
                                        std::shared_ptr<QEventLoopLocker> keepRunning);

    ProviderContainer& m_container;
    QPointer<QWidget> m_watchedWindow;
    SecondaryWindowArgs m_args;
    WindowDefinition m_definition;
    ScratchPadWindowHeader* m_header;
    ScratchPadBody* m_body;
};

} // namespace korvella
