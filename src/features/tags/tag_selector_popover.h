#pragma once

#include "features/tags/tag_picker_body.h"

#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Overlay;
class ProviderContainer;

// The task detail's tag chooser: the tag sheet's choice, search and create form in a panel 280 wide and at
// most 420 high. "Done" hands the chosen ids to `onChanged` and asks to close.
class TagSelectorPopover : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 280;
    static constexpr int maxHeight = 420;

    TagSelectorPopover(ProviderContainer& container, const QStringList& selected,
                       std::function<void(const QStringList&)> onChanged, QWidget* parent = nullptr);

    TagPickerBody* body() const { return m_body; }
    void pressDone();

    QSize sizeHint() const override;

signals:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TagPickerBody* m_body;
    std::function<void(const QStringList&)> m_onChanged;
};

// Opens the popover under `anchor` (or at `windowPoint`, in window coordinates). `done` gets the last ids "Done"
// passed on before it closed, or nothing when it closed without "Done" (a click outside, Escape); it never runs
// once `anchor` is gone.
Overlay* showTagSelectorPopover(QWidget* anchor, ProviderContainer& container, const QStringList& selected,
                                std::function<void(std::optional<QStringList>)> done,
                                std::optional<QPoint> windowPoint = std::nullopt);

} // namespace korvella
