#pragma once

#include "core/state/subscription.h"
#include "features/updates/update_controller.h"
#include "shared/components/search/pressable_control.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;

namespace korvella {

class ProviderContainer;

// "Downloading update… 42%", or "Downloading update…" without a progress value.
QString updateProgressText(const QString& label, std::optional<double> progress);

// What the banner shows for a state; nothing to show in the idle and forced phases.
struct UpdateBannerContent {
    QString title;        // empty while downloading
    QString body;         // the progress line's label while downloading
    QString primaryLabel; // empty: no primary button
    bool showsLater = false;
    QString notes; // trimmed; empty: no notes, divider or "What's new"
    bool showsProgress = false;
};
std::optional<UpdateBannerContent> updateBannerContent(const UpdateState& state, UpdateMechanism mechanism);

// A button of the banner and the forced screen: filled with the text colour (primary) or a plain text button.
class UpdateButton final : public PressableControl {
    Q_OBJECT
public:
    UpdateButton(QString label, bool primary, std::function<void()> onPressed, QWidget* parent = nullptr);
    const QString& label() const { return m_label; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    bool m_primary;
};

// The progress line: the text above a 6 high bar with rounded ends (running without end when no value is known).
class UpdateProgressLine final : public QWidget {
    Q_OBJECT
public:
    UpdateProgressLine(const QString& label, std::optional<double> progress, QWidget* parent = nullptr);
    QString text() const;

private:
    class Bar;
    QWidget* m_text;
};

// The bottom card that offers, downloads and finishes an update without blocking work.
class UpdateBanner final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxWidth = 440;
    static constexpr int edge = 16;
    UpdateBanner(ProviderContainer& container, const UpdateState& state, UpdateMechanism mechanism,
                 QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Whether a key is the application's Quit chord (Ctrl+Q, Meta+Q), the one chord the forced screen lets through.
bool isQuitChord(const QKeyEvent& event);

// Covers the window below its title bar while the running version is no longer supported; it has no way to close.
// While it shows it takes the focus and every key of its window: the chords and single keys of the views behind it
// do nothing, only the Quit chord goes on; Tab stays on its own controls. The focus goes back where it was when it
// goes.
class ForcedUpdateScreen final : public QWidget {
    Q_OBJECT
public:
    ForcedUpdateScreen(ProviderContainer& container, const UpdateState& state, UpdateMechanism mechanism,
                       QWidget* parent = nullptr);
    ~ForcedUpdateScreen() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isInWindow(const QObject* object) const;
    QWidget* m_content;
    QWidget* m_primary = nullptr;
    QPointer<QWidget> m_returnFocus;
};

// Stacks the banner or the forced screen above everything else in `window` (sign-in included), following the
// controller's phase. `coveredTop` says where the forced screen begins (below the window's own title bar, whose
// buttons stay usable); without it the screen covers the whole window.
class UpdateOverlay final : public QObject {
    Q_OBJECT
public:
    UpdateOverlay(ProviderContainer& container, QWidget* window, std::function<int()> coveredTop = {});
    ~UpdateOverlay() override;
    QWidget* shown() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(const UpdateState& state);
    void place();
    void restack();

    ProviderContainer& m_container;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_shown;
    std::function<int()> m_coveredTop;
    Subscription m_state;
};

} // namespace korvella
