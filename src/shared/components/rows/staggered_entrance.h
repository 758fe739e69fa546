#pragma once

#include "shared/components/rows/child_frame.h"

namespace korvella {

class AnimationController;
class AnimationTimer;

// Fades the first ten rows of a list in one after another, each rising 10 px into place; later rows show at once.
class StaggeredEntrance : public ChildFrame {
    Q_OBJECT
public:
    static constexpr int kStaggeredRows = 10;

    StaggeredEntrance(QWidget* child, int index, QWidget* parent = nullptr);

    int index() const { return m_index; }
    bool started() const { return m_started; }
    double progress() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();

    int m_index;
    bool m_started = false;
    AnimationController* m_controller;
    AnimationTimer* m_delay;
};

} // namespace korvella
