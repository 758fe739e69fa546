#pragma once

#include "shared/components/theme/app_colors.h"

#include <QString>
#include <QWidget>

#include <optional>

namespace korvella {

// The share of a project's tasks the ring shows: 0 with no tasks, full once every task is done, otherwise the
// completed share but never more than two thirds (9 of 10 shows two thirds). Counts that disagree (more done
// than there are) show a full ring; a negative count shows an empty one.
double progressFraction(qint64 completed, qint64 total);

// The small disc beside a project: a faint outline that fills from the bottom up to the project's progress.
class ProjectProgressRing : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        std::optional<QString> color; // hex text of the project
        bool selected = false;
        qint64 completed = 0;
        qint64 total = 0;
        int size = 12;
        friend bool operator==(const Spec&, const Spec&) = default;
    };

    explicit ProjectProgressRing(Spec spec, QWidget* parent = nullptr);

    void setSpec(Spec spec);
    const Spec& spec() const { return m_spec; }
    double fraction() const { return progressFraction(m_spec.completed, m_spec.total); }

    // The accent when selected, else the project's colour, or the secondary text colour when it has none or it
    // does not parse.
    static QColor colorFor(const Spec& spec, const AppColors& colors);

    QSize sizeHint() const override { return {m_spec.size, m_spec.size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Spec m_spec;
};

} // namespace korvella
