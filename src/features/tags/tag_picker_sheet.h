#pragma once

#include "features/tags/tag_picker_body.h"

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace korvella {

class Overlay;
class ProviderContainer;

// The bottom sheet in which the user chooses tags, narrows them by typing and makes a new one: the note rows'
// variant and the quick-add variant. It opens at 60 % of the window's height, is dragged by its handle between
// 30 % and 90 % and closes when dragged down to the least. "Done" gives the chosen ids; it writes nothing.
class TagPickerSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr double openFraction = 0.6;
    static constexpr double minFraction = 0.3;
    static constexpr double maxFraction = 0.9;

    TagPickerSheet(ProviderContainer& container, TagPickerVariant variant, const QStringList& selected,
                   QWidget* parent = nullptr);

    TagPickerBody* body() const { return m_body; }
    double heightFraction() const { return m_fraction; }
    // Drags the sheet to `fraction` of the window's height; below the least it asks to close.
    void dragTo(double fraction);
    void pressDone();

    QSize sizeHint() const override;

signals:
    void doneWith(const QStringList& ids);
    void dragClosed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int availableHeight() const;

    TagPickerBody* m_body;
    QWidget* m_handle;
    double m_fraction = openFraction;
    double m_dragStartFraction = openFraction;
    double m_dragStartY = 0;
};

// Shows the sheet over the window of `context`. `done` gets the chosen ids when "Done" closed it, or nothing when
// it was dismissed any other way (dragged away, a tap outside, Escape); it never runs once `context` is gone.
Overlay* showTagPickerSheet(QWidget* context, ProviderContainer& container, TagPickerVariant variant,
                            const QStringList& selected, std::function<void(std::optional<QStringList>)> done);

} // namespace korvella
