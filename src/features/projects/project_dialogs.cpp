/*
 * Builds the create and edit dialogs for areas and projects and opens them over a window. One
 * widget draws them all from a form that holds the texts, the start values and which parts to
 * show; the four subclasses fill the form and turn its generic answer into an area or project
 * result. The show functions share one path: the dialog's callback stores the result and closes
 * the overlay, and the overlay's finished signal then delivers it. The caller hears back once the
 * overlay has finished, and gets nothing for Cancel and for a dismissal.
 */
#include "features/projects/project_dialogs.h"

#include "shared/components/icon/material_icon_resolver.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/pickers/icon_color_pickers.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/color_utils.h"
#include "shared/utils/text_painting.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace korvella {

namespace {

constexpr int kEntityDialogPadding = 24;
constexpr int kEntityDialogColumn = 300;
constexpr int kEntityDialogTitleHeight = 28;
constexpr int kEntityDialogGap = 20;

using EntityTextRole = QColor AppColors::*;

// One painted line in a palette slot, read when painting so it follows the theme.
class EntityDialogText : public QWidget {
public:
    EntityDialogText(QString text, TextStyle style, EntityTextRole role, QWidget* parent)
        : QWidget(parent)
        , m_text(std::move(text))
        , m_style(style)
        , m_role(role) {
        // Rounded up, so a line height of 18.2 takes 19 pixels and the line is not cut off.
        setFixedHeight(int(std::ceil(m_style.lineHeight())));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The text is painted and not held by a label, so assistive tools need it here.
        setAccessibleName(m_text);
    }
    const QString& text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        paintOneLine(p, QRectF(rect()), m_style, m_text, AppColors::of(this).*m_role);
    }

private:
    QString m_text;
    TextStyle m_style;
    EntityTextRole m_role;
};

} // namespace

// A dialog's text button whose label takes a palette slot (read when painting) or the accent.
EntityDialogButton::EntityDialogButton(QString label, Tone tone, std::function<void()> onPressed, QWidget* parent)
    : PressableControl(std::move(onPressed), parent)
    , m_label(std::move(label))
    , m_tone(tone) {
    setAccessibleName(m_label);
    setObjectName(m_label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The width is the label's plus 28, so a label 50 wide makes a button of 78 by 36. paintEvent
    // has to draw with the same font, or the label no longer fits the measure.
    setFixedSize(QFontMetrics(TextStyle::make(14, 600).font()).horizontalAdvance(m_label) + 28, 36);
}

void EntityDialogButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppColors& colors = AppColors::of(this);
    const QColor color = m_tone == Tone::accent      ? accentColor
                         : m_tone == Tone::secondary ? colors.textSecondary
                                                     : colors.textPrimary;
    if (hovered() || keyboardFocus() || pressed()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(color, pressed() ? 0.14 : 0.08));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    p.setPen(color);
    p.setFont(TextStyle::make(14, 600).font());
    p.drawText(rect(), Qt::AlignCenter, m_label);
}

namespace {

// The glyph the area dialogs and the project create dialog start on when nothing else is given.
char32_t entityDefaultIcon() {
    // Relies on the icon table having at least one entry.
    return iconCodeTable().front().glyph;
}

} // namespace

// Looks the glyph up in the icon table and gives the stored code of the first match as decimal
// text. A glyph the table lacks is stored as its own code point: U+E001, if absent, gives "57345".
QString storedIconCode(char32_t glyph) {
    for (const IconCode& entry : iconCodeTable())
        if (entry.glyph == glyph)
            return QString::number(entry.storedCode);
    return QString::number(quint32(glyph));
}

// The form is moved into m_form, so m_color is read from there and m_form has to be declared ahead
// of it. The constructor also fixes the dialog's size, so the optional parts are settled here and
// not added later.
NameColorIconDialog::NameColorIconDialog(NameColorIconForm form, std::function<void(Answer)> onAnswer,
                                         std::function<void()> onCancel, QWidget* parent)
    : QWidget(parent)
    , m_form(std::move(form))
    , m_onAnswer(std::move(onAnswer))
    , m_onCancel(std::move(onCancel))
    , m_color(m_form.color) {
    setObjectName(QStringLiteral("nameColorIconDialog"));
    setAccessibleName(m_form.title);
    auto* column = new QVBoxLayout(this);
    // The top margin is 24 + 28 + 16 = 68 pixels: the title is not in the layout but painted into
    // that strip by paintEvent.
    column->setContentsMargins(kEntityDialogPadding, kEntityDialogPadding + kEntityDialogTitleHeight + 16,
                               kEntityDialogPadding, 16);
    column->setSpacing(0);

    if (!m_form.parentLine.isEmpty()) {
        column->addWidget(
            new EntityDialogText(m_form.parentLine, TextStyle::make(13, 400), &AppColors::textSecondary, this));
        column->addSpacing(12);
    }
    // The name field: made first, so it is the first in the focus chain and has the focus when the dialog opens.
    auto* label =
        new EntityDialogText(m_form.fieldLabel, TextStyle::make(12, 500, 0.5), &AppColors::textSecondary, this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("entityNameField"));
    m_name->setAccessibleName(m_form.fieldLabel);
    m_name->setPlaceholderText(m_form.fieldHint);
    m_name->setText(m_form.name);
    // Fixed, so the dialog's height is known before the theme polishes the field.
    m_name->setFixedHeight(48);
    // Without a positive limit QLineEdit keeps its own. Qt cuts text already in the field down to
    // the new limit.
    if (m_form.maxNameLength > 0)
        m_name->setMaxLength(m_form.maxNameLength);
    // Enter takes the same way as the confirm button, with the same check for a blank name.
    connect(m_name, &QLineEdit::returnPressed, this, [this] { confirm(); });
    column->addWidget(label);
    column->addSpacing(6);
    column->addWidget(m_name);
    column->addSpacing(kEntityDialogGap);

    m_colors = new ColorChoiceField(
        m_color, [this](std::optional<QColor> color) { chooseColor(color); }, std::nullopt, QColor(), this);
    column->addWidget(m_colors);
    if (m_form.hasIcon) {
        column->addSpacing(kEntityDialogGap);
        m_icons = new IconChoiceField(
            m_form.icon, m_color, [this](char32_t glyph) { chooseIcon(glyph); }, QColor(), this);
        column->addWidget(m_icons);
    }
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout();
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    if (m_form.hasArchive) {
        m_archive = new EntityDialogButton(
            QStringLiteral("Archive"), EntityDialogButton::Tone::secondary, [this] { archive(); }, this);
        buttons->addWidget(m_archive);
    }
    buttons->addStretch(1);
    m_cancel = new EntityDialogButton(
        QStringLiteral("Cancel"), EntityDialogButton::Tone::text, [this] { cancel(); }, this);
    m_confirm = new EntityDialogButton(
        m_form.confirmLabel, EntityDialogButton::Tone::accent, [this] { confirm(); }, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_confirm);
    column->addLayout(buttons);
    // The swatches and tiles wrap: the height follows from the column's width.
    const int width = kEntityDialogColumn + 2 * kEntityDialogPadding;
    // Has to come before the layout's size hint is read: that height counts the wrapped rows only
    // once each field is fixed at its height for a 300 pixel column.
    for (QWidget* field : {static_cast<QWidget*>(m_colors), static_cast<QWidget*>(m_icons)})
        if (field)
            field->setFixedHeight(field->heightForWidth(kEntityDialogColumn));
    setFixedSize(width, column->sizeHint().height());
}

QSize NameColorIconDialog::sizeHint() const {
    return size();
}

// An empty colour means none is chosen. The icon tiles take the colour as their tint, so both
// fields change together.
void NameColorIconDialog::chooseColor(std::optional<QColor> color) {
    m_color = std::move(color);
    m_colors->setSelected(m_color);
    if (m_icons)
        m_icons->setTint(m_color);
}

void NameColorIconDialog::chooseIcon(char32_t glyph) {
    // Set by a choice alone: the icon the form starts on is not copied here, so the answer can
    // tell an untouched icon from a chosen one.
    m_chosenIcon = glyph;
    m_icons->setSelected(glyph);
}

void NameColorIconDialog::confirm() {
    const QString name = m_name->text().trimmed();
    // A blank name sends no answer and the dialog stays open; "  Work " is sent as "Work".
    if (name.isEmpty())
        return;
    if (m_onAnswer)
        m_onAnswer(Answer{name, m_color, m_chosenIcon, false});
}

void NameColorIconDialog::archive() {
    // Needs no name, unlike confirm, and leaves colour and icon out of the answer whatever was
    // picked.
    if (m_onAnswer)
        m_onAnswer(Answer{m_name->text().trimmed(), std::nullopt, std::nullopt, true});
}

void NameColorIconDialog::cancel() {
    if (m_onCancel)
        m_onCancel();
}

void NameColorIconDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    paintOneLine(p,
                 QRectF(kEntityDialogPadding, kEntityDialogPadding, width() - 2 * kEntityDialogPadding,
                        kEntityDialogTitleHeight),
                 TextStyle::make(20, 700), m_form.title, AppColors::of(this).textPrimary);
}

namespace {

NameColorIconForm areaForm(QString title, QString confirmLabel) {
    NameColorIconForm form;
    form.title = std::move(title);
    form.fieldLabel = QStringLiteral("Area name");
    form.fieldHint = QStringLiteral("e.g., Work, Personal");
    form.confirmLabel = std::move(confirmLabel);
    return form;
}

NameColorIconForm createAreaForm() {
    NameColorIconForm form = areaForm(QStringLiteral("Create area"), QStringLiteral("Create"));
    form.icon = entityDefaultIcon();
    return form;
}

NameColorIconForm editAreaForm(const QString& name, const QString& color, const QString& icon) {
    NameColorIconForm form = areaForm(QStringLiteral("Edit area"), QStringLiteral("Save"));
    form.name = name;
    form.color = parseRgbHexColor(color);
    // Serves to mark the tile: EditAreaDialog keeps the stored text itself and returns it when no
    // tile is chosen.
    form.icon = resolveMaterialIcon(icon);
    return form;
}

// Any parent kind other than "area" gets the sub-project wording. Kind "area" with the name "Work"
// gives the title "Create Project" and the line "In Work".
NameColorIconForm createProjectForm(const QString& parentKind, const QString& parentName) {
    const bool underArea = parentKind == QLatin1String("area");
    NameColorIconForm form;
    form.title = underArea ? QStringLiteral("Create Project") : QStringLiteral("Create Sub-project");
    form.fieldLabel = QStringLiteral("Project name");
    form.fieldHint =
        underArea ? QStringLiteral("e.g., Marketing, Development") : QStringLiteral("e.g., Phase 1, Research");
    form.confirmLabel = QStringLiteral("Create");
    form.parentLine = QStringLiteral("In ") + parentName;
    // A tile of the table, marked, so what is saved is what the sidebar then shows.
    form.icon = entityDefaultIcon();
    form.maxNameLength = 200;
    return form;
}

NameColorIconForm editProjectForm(const QString& name, const QString& color) {
    NameColorIconForm form;
    form.title = QStringLiteral("Edit Project");
    form.fieldLabel = QStringLiteral("Project name");
    form.fieldHint = QStringLiteral("e.g., Marketing, Development");
    form.confirmLabel = QStringLiteral("Save");
    form.name = name;
    form.color = parseRgbHexColor(color);
    // No icon field is made, so a saved project edit says nothing about the icon.
    form.hasIcon = false;
    form.hasArchive = true;
    return form;
}

} // namespace

CreateAreaDialog::CreateAreaDialog(std::function<void(std::optional<AreaDialogResult>)> done, QWidget* parent)
    : NameColorIconDialog(
          createAreaForm(),
          [done](const Answer& a) {
              if (done)
                  done(AreaDialogResult{a.name, a.color ? std::optional<QString>(colorToHex(*a.color)) : std::nullopt,
                                        storedIconCode(a.chosenIcon.value_or(entityDefaultIcon()))});
          },
          [done] {
              if (done)
                  done(std::nullopt);
          },
          parent) {}

EditAreaDialog::EditAreaDialog(const QString& areaId, const QString& name, const QString& color, const QString& icon,
                               std::function<void(std::optional<AreaDialogResult>)> done, QWidget* parent)
    : NameColorIconDialog(
          editAreaForm(name, color, icon),
          [done, icon](const Answer& a) {
              // An untouched icon goes back as the very text it came in as, with no trip through
              // the glyph. Unlike a create, the result always carries a colour string, even when
              // no colour is chosen.
              if (done)
                  done(AreaDialogResult{a.name, a.color ? colorToHex(*a.color) : QString(QLatin1String("")),
                                        a.chosenIcon ? storedIconCode(*a.chosenIcon) : icon});
          },
          [done] {
              if (done)
                  done(std::nullopt);
          },
          parent)
    , m_areaId(areaId) {}

// The parent shapes the wording alone. It is not part of the result, so the caller has to remember
// where the project goes.
CreateProjectDialog::CreateProjectDialog(const QString& parentKind, const QString& parentName,
                                         std::function<void(std::optional<ProjectDialogResult>)> done, QWidget* parent)
    : NameColorIconDialog(
          createProjectForm(parentKind, parentName),
          [done](const Answer& a) {
              if (done)
                  done(ProjectDialogResult{a.name,
                                           a.color ? std::optional<QString>(colorToHex(*a.color)) : std::nullopt,
                                           storedIconCode(a.chosenIcon.value_or(entityDefaultIcon()))});
          },
          [done] {
              if (done)
                  done(std::nullopt);
          },
          parent) {}

EditProjectDialog::EditProjectDialog(const QString& projectId, const QString& name, const QString& color,
                                     std::function<void(std::optional<EditProjectResult>)> done, QWidget* parent)
    : NameColorIconDialog(
          editProjectForm(name, color),
          [done](const Answer& a) {
              if (!done)
                  return;
              // Archiving passes on the trimmed name from the field, which may be blank, and no
              // colour; the caller has to look at the flag before treating the result as an edit.
              if (a.archive)
                  done(EditProjectResult{a.name, std::nullopt, true});
              else
                  done(EditProjectResult{a.name, a.color ? colorToHex(*a.color) : QString(QLatin1String("")), false});
          },
          [done] {
              if (done)
                  done(std::nullopt);
          },
          parent)
    , m_projectId(projectId) {}

namespace {

// Opens `make(answer)` as a modal dialog over `context`'s window. The dialog's answer (or its Cancel) closes the
// overlay; `done` then gets it, or nothing when the dialog was dismissed, and only while `context` lives.
template <class R, class Make>
void showEntityDialog(QWidget* context, std::function<void(std::optional<R>)> done, Make make) {
    // Without a context nothing opens and `done` is not called.
    if (!context)
        return;
    // Shared because the dialog's callback writes it and the finished handler reads it, both after
    // this function has returned.
    auto answer = std::make_shared<std::optional<R>>();
    // The dialog needs its callback before the overlay exists, so the callback holds this empty
    // pointer, filled below once the dialog is shown.
    auto overlay = std::make_shared<QPointer<Overlay>>();
    QWidget* dialog = make([answer, overlay](std::optional<R> result) {
        // An answer that comes before the overlay is shown or after it has stopped being open is
        // dropped, so it can't overwrite the first one.
        if (!*overlay || !(*overlay)->isOpen())
            return;
        *answer = std::move(result);
        (*overlay)->close(QVariant(true));
    });
    *overlay = OverlayHost::of(context)->showDialog(dialog);
    QObject::connect(*overlay, &Overlay::finished, context,
                     [answer, done = std::move(done)](const QVariant&, bool dismissed) {
                         if (!done)
                             return;
                         // Cancel stores an empty result and closes as an answer does, so it ends
                         // in nullopt like a dismissal.
                         done(dismissed ? std::nullopt : *answer);
                     });
}

} // namespace

void showCreateAreaDialog(QWidget* context, std::function<void(std::optional<AreaDialogResult>)> done) {
    showEntityDialog<AreaDialogResult>(context, std::move(done),
                                       [](auto answer) -> QWidget* { return new CreateAreaDialog(std::move(answer)); });
}

void showEditAreaDialog(QWidget* context, const QString& areaId, const QString& name, const QString& color,
                        const QString& icon, std::function<void(std::optional<AreaDialogResult>)> done) {
    // The captures by reference hold because showEntityDialog calls `make` before it returns; a
    // delayed call would need copies.
    showEntityDialog<AreaDialogResult>(context, std::move(done), [&](auto answer) -> QWidget* {
        return new EditAreaDialog(areaId, name, color, icon, std::move(answer));
    });
}

void showCreateProjectDialog(QWidget* context, const QString& parentKind, const QString& parentName,
                             std::function<void(std::optional<ProjectDialogResult>)> done) {
    showEntityDialog<ProjectDialogResult>(context, std::move(done), [&](auto answer) -> QWidget* {
        return new CreateProjectDialog(parentKind, parentName, std::move(answer));
    });
}

void showEditProjectDialog(QWidget* context, const QString& projectId, const QString& name, const QString& color,
                           std::function<void(std::optional<EditProjectResult>)> done) {
    // The result does not name the project, so `done` has to know the id it belongs to.
    showEntityDialog<EditProjectResult>(context, std::move(done), [&](auto answer) -> QWidget* {
        return new EditProjectDialog(projectId, name, color, std::move(answer));
    });
}

} // namespace korvella
