#include "shared/components/rows/task_row_skeleton.h"

#include "shared/components/rows/skeleton_bar.h"

#include <QBoxLayout>

namespace korvella {

TaskRowSkeleton::TaskRowSkeleton(QWidget* parent)
    : QWidget(parent)
    , m_circle(new SkeletonBar({.width = 20, .height = 20, .circle = true, .phase = 0}))
    , m_title(new SkeletonBar({.height = 14, .radius = 3, .phase = 0.2}))
    , m_meta(new SkeletonBar({.width = 50, .height = 10, .radius = 3, .phase = 0.4})) {
    setObjectName(QStringLiteral("taskRowSkeleton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(12);
    row->addWidget(m_circle, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(8);
    column->addWidget(m_title);
    column->addWidget(m_meta, 0, Qt::AlignLeft);
    row->addLayout(column, 1);
}

} // namespace korvella
