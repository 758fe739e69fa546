#pragma once

#include "core/state/subscription.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QCheckBox;

namespace korvella {

class Overlay;
class ProviderContainer;

// Which kinds the graph shows and the two switches; every control writes the view state at once, closing keeps
// every change.
class GraphSettingsPanel : public QWidget {
    Q_OBJECT
public:
    GraphSettingsPanel(ProviderContainer& container, std::function<void()> onClose, QWidget* parent = nullptr);
    ~GraphSettingsPanel() override;

    QCheckBox* kindCheck(const QString& kind) const { return m_kindChecks.value(kind); }
    QCheckBox* onlyConnectedSwitch() const { return m_onlyConnected; }
    QCheckBox* showWeakSwitch() const { return m_showWeak; }
    QWidget* showAllButton() const { return m_showAll; }
    QWidget* hideAllButton() const { return m_hideAll; }
    QWidget* resetButton() const { return m_reset; }
    QWidget* doneButton() const { return m_done; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    ProviderContainer& m_container;
    std::function<void()> m_onClose;
    QHash<QString, QCheckBox*> m_kindChecks;
    QCheckBox* m_onlyConnected = nullptr;
    QCheckBox* m_showWeak = nullptr;
    QWidget* m_showAll = nullptr;
    QWidget* m_hideAll = nullptr;
    QWidget* m_reset = nullptr;
    QWidget* m_done = nullptr;
    std::vector<Subscription> m_watches;
};

// The settings panel over `context`'s window: a dialog when the window is at least 600 px wide, else a bottom
// sheet of 85 % of its height.
Overlay* showGraphSettingsPanel(QWidget* context, ProviderContainer& container);

} // namespace korvella
