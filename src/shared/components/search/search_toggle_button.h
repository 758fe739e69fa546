#pragma once

#include "shared/components/search/pressable_control.h"

#include <QString>

#include <functional>

namespace korvella {

// A list header's search switch, 44 × 44 with corners of 10: the search icon while the list's search field is
// hidden, the search-off icon in the accent on an accent tint of 10 % while it is shown. A press gives the
// selection feedback and runs `onPressed`; the host flips its own flag and calls setSearchShown.
class SearchToggleButton : public PressableControl {
    Q_OBJECT
public:
    static constexpr char32_t kSearchGlyph = 0xE567;
    static constexpr char32_t kSearchOffGlyph = 0xE568;

    SearchToggleButton(QString accessibleName, std::function<void()> onPressed, QWidget* parent = nullptr);

    bool searchShown() const { return m_shown; }
    void setSearchShown(bool shown);
    char32_t glyph() const { return m_shown ? kSearchOffGlyph : kSearchGlyph; }
    // What a press does; also for tests.
    void press() { activate(); }

    QSize sizeHint() const override { return {44, 44}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_shown = false;
};

} // namespace korvella
