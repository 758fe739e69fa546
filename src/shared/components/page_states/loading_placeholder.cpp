/*
 * Builds a loading page once, in the constructor: an optional painted title above a shimmer widget
 * that holds a column of placeholder rows. The rows come from the caller's builder or from the
 * default one, and nothing is rebuilt later.
 */
#include "shared/components/page_states/loading_placeholder.h"

#include "shared/components/rows/skeleton_bar.h"
#include "shared/components/rows/skeleton_shimmer.h"
#include "shared/components/rows/task_row_skeleton.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/text_painting.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace korvella {

namespace {

TextStyle pageTitleStyle() {
    TextStyle s;
    s.size = 36;
    s.weight = 700;
    s.height = 1.22;
    return s;
}

class PageTitle : public QWidget {
public:
    PageTitle(QString text, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text)) {
        setAccessibleName(m_text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // One title line with 16 above and 8 below. The 16 and 24 in paintEvent's rectangle repeat
        // these insets and must change with them.
        setFixedHeight(int(std::ceil(16 + pageTitleStyle().lineHeight() + 8)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Qt::Alignment align = layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft;
        TextBlock{pageTitleStyle(), m_text, align, 1}.paint(p, QRectF(20, 16, width() - 40, height() - 24),
                                                            AppColors::of(this).textPrimary);
    }

private:
    QString m_text;
};

} // namespace

LoadingPlaceholder::LoadingPlaceholder(std::optional<QString> title, ItemBuilder itemBuilder, int itemCount,
                                       QWidget* parent)
    : QWidget(parent) {
    setAccessibleName(QStringLiteral("Loading %1").arg(title.value_or(QStringLiteral("content"))));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Without a title m_title stays null, and so does what titleWidget returns.
    if (title) {
        m_title = new PageTitle(*title, this);
        column->addWidget(m_title);
    }
    auto* shimmer = new SkeletonShimmer(this);
    m_rows = shimmer;
    auto* rows = new QVBoxLayout(shimmer);
    rows->setContentsMargins(0, 16, 0, 16);
    rows->setSpacing(0);
    const ItemBuilder build = itemBuilder ? itemBuilder : ItemBuilder(&LoadingPlaceholder::defaultSkeletonRow);
    // The builder should return a new widget for each index; adding it to the layout makes it a
    // child of the shimmer, which then owns it. A count of zero or less adds no rows.
    for (int i = 0; i < itemCount; ++i)
        rows->addWidget(build(i));
    // Takes up the spare height, so the rows stay packed at the top.
    rows->addStretch(1);
    column->addWidget(shimmer, 1);
}

QWidget* LoadingPlaceholder::defaultSkeletonRow(int) {
    return new TaskRowSkeleton;
}

} // namespace korvella
