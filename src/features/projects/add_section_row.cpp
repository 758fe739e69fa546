/*
 * Shows an "Add section" row that turns into a name field in place and back again. A left click or
 * an activation key calls startEditing(); the field reports its end through onFinish to finish(),
 * which restores the row and, for a committed name that is not blank, starts the create. m_editing
 * separates the two states: while it is set, the row paints nothing and ignores hover, clicks and
 * its own keys. The circle painter sits outside the anonymous namespace, so other code can draw
 * the same mark.
 */
#include "features/projects/add_section_row.h"

#include "core/state/provider_container.h"
#include "features/projects/header_rename_field.h"
#include "features/projects/section_header.h"
#include "features/projects/section_mutations.h"
#include "shared/components/animation/animation_controller.h"
#include "shared/components/theme/app_colors.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QMouseEvent>

namespace korvella {
namespace {

constexpr int kAddSectionInsetX = 16;
constexpr int kAddSectionInsetY = 10;
constexpr int kAddRowCircle = 22;

QColor addRowAlpha(QColor c, double alpha) {
    c.setAlphaF(float(alpha));
    return c;
}

// Mixes each channel in a straight line, alpha included: t 0 gives a, t 1 gives b, and alphas of
// 0.6 and 1.0 at t 0.5 give 0.8.
QColor addRowBlend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
        float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

QColor addRowInk(const QWidget* context, double hover) {
    return addRowBlend(addRowAlpha(AppColors::of(context).textSecondary, 0.6), accentColor, hover);
}

// The strings are taken by value because the coroutine can outlast its caller; references could
// dangle while it is suspended. The container is only pointed to, so it must outlive the write.
QCoro::Task<> addSectionRowCreate(ProviderContainer* container, QString name, QString projectId) {
    auto running = container->read(sectionMutationsProvider.notifier()).createSection(name, projectId);
    co_await running;
}

} // namespace

void paintAddRowCircle(QPainter& p, const QWidget* context, QPointF centre, double hover) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = addRowInk(context, hover);
    const double r = kAddRowCircle / 2.0;
    p.setPen(QPen(ink, 1.2));
    p.setBrush(addRowAlpha(accentColor, 0.10 * hover));
    // The pen's 1.2 width straddles the path, so taking off half of it leaves a radius of 10.4 and
    // an outer edge at exactly 11, the full 22 px circle.
    p.drawEllipse(centre, r - 0.6, r - 0.6);
    QPen plus(ink, 1.6);
    plus.setCapStyle(Qt::RoundCap);
    p.setPen(plus);
    p.drawLine(QPointF(centre.x() - 5, centre.y()), QPointF(centre.x() + 5, centre.y()));
    p.drawLine(QPointF(centre.x(), centre.y() - 5), QPointF(centre.x(), centre.y() + 5));
    p.restore();
}

AddSectionRow::AddSectionRow(ProviderContainer& container, QString projectId, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_projectId(std::move(projectId))
    , m_field(new HeaderRenameField(this))
    , m_hover(new AnimationController(this, std::chrono::milliseconds(100))) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Add section"));
    QFont f = m_field->font();
    f.setWeight(QFont::Normal);
    m_field->setFont(f);
    m_field->setPlaceholderText(QStringLiteral("Section name"));
    m_field->onFinish = [this](bool commit) { finish(commit); };
    connect(m_hover, &AnimationController::valueChanged, this, qOverload<>(&QWidget::update));
}

AddSectionRow::~AddSectionRow() = default;

QLineEdit* AddSectionRow::nameField() const {
    return m_field;
}

double AddSectionRow::hoverScale() const {
    return 1.0 + 0.02 * m_hover->value();
}

void AddSectionRow::startEditing() {
    if (m_editing)
        return;
    m_editing = true;
    // leaveEvent() does nothing during editing, so the hover is dropped here; otherwise a pointer
    // that left meanwhile would leave the row highlighted after finish().
    setHovered(false);
    m_field->setGeometry(rect().adjusted(kAddSectionInsetX, 8, -kAddSectionInsetX, -8));
    m_field->begin(QString());
    update();
}

void AddSectionRow::finish(bool commit) {
    m_editing = false;
    // Read before the clear below, which empties the field for the next edit whether this one is
    // committed or not.
    const QString name = m_field->text().trimmed();
    m_field->clear();
    update();
    if (!commit || name.isEmpty())
        return;
    // The lambda captures copies and the container's address rather than this, so the create
    // itself reads nothing from the row.
    ProviderContainer* container = &m_container;
    const QString projectId = m_projectId;
    runSectionRowWrite(
        this, [container, name, projectId] { return addSectionRowCreate(container, name, projectId); },
        QStringLiteral("AddSectionRow.create"));
}

void AddSectionRow::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_hover->animateTo(hovered ? 1.0 : 0.0);
}

QSize AddSectionRow::sizeHint() const {
    return {240, kAddSectionInsetY * 2 + 24};
}

void AddSectionRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Kept in step outside editing too. At the hinted height of 44 the field is 28 high, with 8 px
    // above and below.
    m_field->setGeometry(rect().adjusted(kAddSectionInsetX, 8, -kAddSectionInsetX, -8));
}

void AddSectionRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    if (!m_editing)
        setHovered(true);
}

void AddSectionRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    if (!m_editing)
        setHovered(false);
}

void AddSectionRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !m_editing && rect().contains(event->position().toPoint()))
        startEditing();
}

void AddSectionRow::keyPressEvent(QKeyEvent* event) {
    // During editing these keys go to the base class, so they can't start a second edit.
    if (!m_editing &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        startEditing();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AddSectionRow::paintEvent(QPaintEvent*) {
    if (m_editing)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double hover = m_hover->value();
    const double s = hoverScale();
    // The scaling is anchored at the left inset and the vertical centre, so the row grows to the
    // right: at 1.02 the circle's left edge stays at 16 and its right edge moves from 38 to 38.44.
    // The label is drawn under the same transform and grows along.
    const QPointF origin(kAddSectionInsetX, height() / 2.0);
    p.translate(origin);
    p.scale(s, s);
    p.translate(-origin);
    paintAddRowCircle(p, this, QPointF(kAddSectionInsetX + kAddRowCircle / 2.0, height() / 2.0), hover);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    p.setFont(f);
    p.setPen(addRowInk(this, hover));
    const double x = kAddSectionInsetX + kAddRowCircle + 12;
    // The label starts at 16 + 22 + 12 = 50, which leaves 174 px in a row 240 wide. Below a width
    // of 66 the result would be negative, so it is held at 0.
    p.drawText(QRectF(x, 0, std::max(0.0, width() - x - kAddSectionInsetX), height()), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Add section"));
}

} // namespace korvella
