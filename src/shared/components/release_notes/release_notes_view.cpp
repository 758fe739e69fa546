/*
 * Renders Markdown release notes in a height-limited scrolling box and wraps that box in a bottom
 * sheet with a heading. The constructor parses the notes into a document, and applyStyle() writes
 * sizes, spacing and theme colours into it, then clones it. Height questions are answered from the
 * clone, while resizeEvent() lays out the shown document and sizes the body widget that paints it.
 * Because the colours are stored in the document, styling runs again on show and on a theme
 * change.
 */
#include "shared/components/release_notes/release_notes_view.h"

#include "shared/components/frames/sheet_frame.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"
#include "shared/components/theme/theme.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QVBoxLayout>

#include <cmath>

namespace korvella {

namespace {

// Taken off the width both when measuring and when laying out, so without a scroll bar the two
// heights agree.
constexpr int kNotesRightInset = 10;
constexpr double kNotesBlockGap = 8;
constexpr double kNotesBulletColumn = 18;

// Paints the styled document; takes no input, so nothing is selected and no link is followed.
class ReleaseNotesBody : public QWidget {
public:
    // The document is borrowed: it must outlive this widget, which the view's destructor ensures.
    ReleaseNotesBody(QTextDocument* document, QWidget* parent)
        : QWidget(parent)
        , m_document(document) {
        setObjectName(QStringLiteral("releaseNotesBody"));
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        QAbstractTextDocumentLayout::PaintContext context;
        // Serves whatever has no foreground of its own; styleFragment() gives the text fragments
        // explicit colours.
        context.palette.setColor(QPalette::Text, AppColors::of(this).textSecondary);
        context.clip = QRectF(event->rect());
        m_document->documentLayout()->draw(&p, context);
    }

private:
    QTextDocument* m_document;
};

// What one kind of text looks like.
struct NotesLook {
    double size;
    int weight; // 0: as inherited
    double letterSpacing;
    double lineHeight;
    QColor color;
};

void styleFragment(QTextCursor& cursor, const QTextFragment& fragment, const NotesLook& look, const AppColors& colors) {
    const QTextCharFormat format = fragment.charFormat();
    // Starts empty because the merge below changes only the properties set here; others, such as
    // italics, survive.
    QTextCharFormat styled;
    // The Markdown reader sizes headings by an adjustment of the default size; the sizes below replace it.
    styled.setProperty(QTextFormat::FontSizeAdjustment, 0);
    // Sizes are logical pixels; the document counts in points at the 96-dpi logical resolution.
    styled.setFontPointSize(look.size * 72.0 / 96.0);
    QColor color = look.color;
    if (look.weight > 0) {
        styled.setFontWeight(look.weight);
    } else if (format.fontWeight() >= QFont::Bold) {
        // Bold inside body text stays bold and takes the stronger colour. Since the weight is
        // kept, a later styling run recognises it again.
        styled.setFontWeight(QFont::Bold);
        color = colors.textPrimary;
    }
    if (look.letterSpacing != 0) {
        styled.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        styled.setFontLetterSpacing(look.letterSpacing);
    }
    // Comes after the bold case, so a bold link keeps its weight but shows the accent colour.
    if (format.isAnchor()) {
        color = accentColor;
        styled.setFontUnderline(true);
    }
    styled.setForeground(color);
    cursor.setPosition(fragment.position());
    cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(styled);
}

} // namespace

ReleaseNotesView::ReleaseNotesView(const QString& notes, int maxHeight, QWidget* parent)
    : QWidget(parent)
    , m_document(std::make_unique<QTextDocument>())
    , m_scroll(new QScrollArea(this))
    , m_maxHeight(maxHeight) {
    setObjectName(QStringLiteral("releaseNotes"));
    // No margin, so the document's height is that of the text alone and the box can fit it
    // exactly.
    m_document->setDocumentMargin(0);
    // No family of its own: the text font of the application.
    m_document->setDefaultFont(TextStyle::make(13.5, 400).font());
    m_document->setMarkdown(notes.trimmed(), QTextDocument::MarkdownDialectGitHub);
    m_body = new ReleaseNotesBody(m_document.get(), m_scroll);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(m_body);
    // resizeEvent() sets the body's size from the laid-out text; a resizable widget would be sized
    // by the scroll area instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    applyStyle();
}

// Members are destroyed before QWidget deletes its children, so leaving the scroll area to the
// base class would let the body outlive its document.
ReleaseNotesView::~ReleaseNotesView() {
    // The body paints the document; it goes first.
    delete m_scroll;
}

// Can be run repeatedly: it overwrites the same properties each time and replaces the measuring
// copy at the end.
void ReleaseNotesView::applyStyle() {
    const AppColors& colors = AppColors::of(this);
    const NotesLook body{13.5, 0, 0, 1.5, colors.textSecondary};
    QTextCursor cursor(m_document.get());
    cursor.beginEditBlock();
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const int heading = block.blockFormat().headingLevel();
        NotesLook look = body;
        if (heading == 1 || heading == 2)
            look = {14, 700, -0.1, 1.3, colors.textPrimary};
        else if (heading == 3 || heading == 4)
            look = {12, 700, 0.2, 1.3, colors.textPrimary};
        QTextBlockFormat blockFormat;
        blockFormat.setTopMargin(0);
        // The gap separates blocks only; after the last one it would make the box taller than its
        // text.
        blockFormat.setBottomMargin(block.next().isValid() ? kNotesBlockGap : 0);
        // Line heights as multiples of the text size, not of the font's own line spacing.
        blockFormat.setLineHeight(look.size * look.lineHeight, QTextBlockFormat::FixedHeight);
        cursor.setPosition(block.position());
        // Merging keeps the heading level, which the next run reads again to choose the look.
        cursor.mergeBlockFormat(blockFormat);
        if (QTextList* list = block.textList()) {
            QTextListFormat listFormat = list->format();
            // Lists of every depth get indent 1, a single bullet column 18 pixels wide.
            listFormat.setIndent(1);
            m_document->setIndentWidth(kNotesBulletColumn);
            list->setFormat(listFormat);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().isValid())
                styleFragment(cursor, it.fragment(), heading > 4 ? body : look, colors);
        }
    }
    cursor.endEditBlock();
    // Cloned after styling, so the copy wraps and measures with the same fonts and line heights.
    // The constructor reaches this line before any height can be asked for.
    m_measure.reset(m_document->clone());
    updateGeometry();
    if (m_body)
        m_body->update();
}

int ReleaseNotesView::contentHeightFor(int width) const {
    // Measured on a copy, so asking for another width never moves the shown text.
    m_measure->setTextWidth(std::max(1, width - kNotesRightInset));
    return int(std::ceil(m_measure->size().height()));
}

int ReleaseNotesView::heightForWidth(int width) const {
    // With a limit of 300, text 180 high gives 180, and text 520 high gives 300 and scrolls.
    return std::min(m_maxHeight, contentHeightFor(width));
}

QSize ReleaseNotesView::sizeHint() const {
    return {400, heightForWidth(400)};
}

QSize ReleaseNotesView::minimumSizeHint() const {
    return {120, std::min(m_maxHeight, 40)};
}

// Whether to scroll is decided at the full width, then the text is laid out in what the bar
// leaves. At a width of 400 with a 12-pixel bar, the body is 388 wide and the text wraps at 378.
void ReleaseNotesView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_scroll->setGeometry(rect());
    // The bar (thumb always shown) exactly when the text is taller than the box.
    const bool scrolls = contentHeightFor(width()) > height();
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int bar = scrolls ? m_scroll->verticalScrollBar()->sizeHint().width() : 0;
    const int textWidth = std::max(1, width() - bar);
    m_document->setTextWidth(std::max(1, textWidth - kNotesRightInset));
    // The height must be read after setTextWidth(), as it depends on the wrapping.
    m_body->resize(textWidth, int(std::ceil(m_document->size().height())));
}

// A view can be built before its sheet has a parent, as in showWhatsNewSheet(), so the colours are
// looked up again here.
void ReleaseNotesView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    applyStyle();
}

bool ReleaseNotesView::event(QEvent* event) {
    if (event->type() == ThemeChangeEvent::type())
        applyStyle();
    return QWidget::event(event);
}

QString WhatsNewSheet::headingFor(const std::optional<QString>& version, const std::optional<QString>& title) {
    // A title that is present but empty still wins and gives an empty heading.
    if (title)
        return *title;
    if (version)
        return QStringLiteral("What's new in ") + *version;
    return QStringLiteral("What's new");
}

WhatsNewSheet::WhatsNewSheet(const QString& notes, std::optional<QString> version, std::optional<QString> title,
                             int windowHeight, QWidget* parent)
    : QWidget(parent)
    , m_heading(headingFor(version, title)) {
    setObjectName(QStringLiteral("whatsNew"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 12, 24, 24);
    column->setSpacing(0);
    auto* heading = new WrappedLabel(m_heading, this);
    heading->setObjectName(QStringLiteral("whatsNewHeading"));
    heading->setFont(TextStyle::make(18, 700, -0.2).font());
    column->addWidget(heading);
    column->addSpacing(14);
    // The fraction is dropped: a window 750 high limits the notes to 412.
    m_notes = new ReleaseNotesView(notes, int(windowHeight * 0.55), this);
    column->addWidget(m_notes);
}

// Returns null, with no sheet created, when `context` has no overlay host. Title comes before
// version here but after it in the WhatsNewSheet constructor; both have the same type, so the
// compiler won't catch a swap.
Overlay* showWhatsNewSheet(QWidget* context, const QString& notes, std::optional<QString> title,
                           std::optional<QString> version) {
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        return nullptr;
    const int windowHeight = host->window()->height();
    auto* sheet = new WhatsNewSheet(notes, std::move(version), std::move(title), windowHeight);
    return showAppBottomSheet(context, new SheetFrame(sheet, QMargins(0, 12, 0, 0)));
}

} // namespace korvella
