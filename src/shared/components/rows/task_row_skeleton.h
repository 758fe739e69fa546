#pragma once

#include <QWidget>

namespace korvella {

class SkeletonBar;

// The placeholder of one task row while a list loads: the checkbox's circle, the title's bar and a short bar for
// the metadata, pulsing one after the other from the circle to the second bar.
class TaskRowSkeleton : public QWidget {
    Q_OBJECT
public:
    explicit TaskRowSkeleton(QWidget* parent = nullptr);

    SkeletonBar* circle() const { return m_circle; }
    SkeletonBar* titleBar() const { return m_title; }
    SkeletonBar* metaBar() const { return m_meta; }

private:
    SkeletonBar* m_circle;
    SkeletonBar* m_title;
    SkeletonBar* m_meta;
};

} // namespace korvella
