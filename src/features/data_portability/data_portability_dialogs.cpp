/*
 * Builds the modal export and import dialogs and runs the request behind each. A shared base lays
 * out the title, body, error box and buttons and holds the busy flag; the subclasses add their own
 * rows and start a detached coroutine from the action button. That coroutine holds the dialog
 * through a QPointer and checks it after an await, because the dialog can be destroyed while a
 * request or file dialog is pending. Success closes the overlay and shows a toast; failure puts a
 * text in the error box and makes the buttons usable again.
 */
#include "features/data_portability/data_portability_dialogs.h"

#include "core/async/detached.h"
#include "core/network/api_error.h"
#include "core/state/provider_container.h"
#include "features/data_portability/data_portability_actions.h"
#include "shared/components/icon/icon_painter.h"
#include "shared/components/icon/icon_view.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_channel.h"
#include "shared/components/page_states/loading_spinner.h"
#include "shared/components/text/wrapped_label.h"
#include "shared/components/theme/app_colors.h"
#include "shared/components/theme/text_style.h"

#include <QDate>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace korvella {

namespace {

constexpr char32_t dataExportGlyph = 0xE201;
constexpr char32_t dataImportGlyph = 0xE1BF;
constexpr char32_t dataErrorGlyph = 0xE238;
constexpr int dataDialogWidth = 420;

// The file button's icon, painted from the icon font in the button's text colour.
QIcon dataFileIcon(const QWidget* button) {
    // The pixmap is sized in device pixels but drawn in logical ones: at a ratio of 2 it holds 36
    // x 36 pixels while the painter still works in an 18 x 18 square. The ratio has to be set
    // before the painter is opened for that to hold.
    const qreal ratio = button->devicePixelRatioF();
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents, so it is cleared before the glyph is painted.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    IconPainter::paint(painter, QRectF(0, 0, 18, 18), dataImportGlyph, 18, button->palette().buttonText().color());
    return QIcon(pixmap);
}

// Built once and returned by reference; both dialogs show it for failures that carry no text meant
// for the user.
const QString& unexpectedDataError() {
    static const QString text = QStringLiteral("An unexpected error occurred");
    return text;
}

} // namespace

// Stacks title row, body, error box and button row in that order. The action button gets no click
// handler here; the subclass connects it. The container is kept by reference and must outlive the
// dialog.
DataPortabilityDialog::DataPortabilityDialog(ProviderContainer& container, char32_t icon, const QString& title,
                                             const QString& body, const QString& actionLabel,
                                             std::function<void()> onClose, QWidget* parent)
    : QWidget(parent)
    , m_container(container)
    , m_actionLabel(actionLabel)
    , m_onClose(std::move(onClose)) {
    setAccessibleName(title);
    setFixedWidth(dataDialogWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 16);
    layout->setSpacing(12);

    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(10);
    titleRow->addWidget(new IconView(icon, 22, this));
    auto* titleLabel = new QLabel(title, this);
    titleLabel->setFont(TextStyle::make(20, 700).font());
    titleRow->addWidget(titleLabel, 1);
    layout->addLayout(titleRow);

    auto* bodyLabel = new WrappedLabel(body, this);
    bodyLabel->setFont(TextStyle::make(14, 400).font());
    layout->addWidget(bodyLabel);

    // A plain widget with no background of its own: paintEvent of the dialog draws the tint behind
    // it.
    m_errorBox = new QWidget(this);
    m_errorBox->setObjectName(QStringLiteral("dataPortabilityError"));
    auto* errorRow = new QHBoxLayout(m_errorBox);
    errorRow->setContentsMargins(12, 10, 12, 10);
    errorRow->setSpacing(8);
    errorRow->addWidget(new IconView(dataErrorGlyph, 18, m_errorBox), 0, Qt::AlignTop);
    m_errorLabel = new WrappedLabel(QString(), m_errorBox);
    m_errorLabel->setFont(TextStyle::make(13, 400).font());
    errorRow->addWidget(m_errorLabel, 1);
    // A hidden widget takes no room in the layout but keeps its index there, which insertRow
    // relies on.
    m_errorBox->hide();
    layout->addWidget(m_errorBox);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("dataPortabilityCancel"));
    m_cancel->setProperty("kind", QStringLiteral("text")); // the theme's button looks, light and dark
    m_action = new QPushButton(actionLabel, this);
    m_action->setObjectName(QStringLiteral("dataPortabilityAction"));
    m_action->setProperty("kind", QStringLiteral("filled"));
    // Keeps the button from shrinking to nothing when setBusy clears its label.
    m_action->setMinimumWidth(96);
    // A child of the button outside any layout, so setBusy has to position it by hand.
    m_spinner = new LoadingSpinner(16, 2, std::nullopt, m_action);
    m_spinner->hide();
    actions->addWidget(m_cancel);
    actions->addWidget(m_action);
    layout->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeDialog(); });
}

// The layout starts as title 0, body 1, error box 2, buttons 3. A new row goes in at 2 and pushes
// the error box to 3, so a second call lands below the first and rows keep the order of the calls.
void DataPortabilityDialog::insertRow(QWidget* row) {
    // The cast holds because the constructor installs a QVBoxLayout; a subclass must not replace
    // it.
    auto* box = static_cast<QVBoxLayout*>(layout());
    box->insertWidget(box->indexOf(m_errorBox), row);
}

// Stores the flag first, since updateButtons reads it and is virtual: a subclass recomputes its
// own buttons in the same call.
void DataPortabilityDialog::setBusy(bool busy) {
    m_busy = busy;
    m_action->setText(busy ? QString() : m_actionLabel);
    // Centred anew on each call because the button may have been laid out since the last one. A 16
    // pixel spinner in a 96 pixel button starts at x = 40.
    m_spinner->move((m_action->width() - m_spinner->width()) / 2, (m_action->height() - m_spinner->height()) / 2);
    m_spinner->setVisible(busy);
    updateButtons();
}

void DataPortabilityDialog::updateButtons() {
    m_cancel->setEnabled(!m_busy);
    m_action->setEnabled(!m_busy);
}

// An absent text clears the label and hides the box. The dialog is resized afterwards so that it
// grows or shrinks with the message.
void DataPortabilityDialog::setErrorText(std::optional<QString> text) {
    m_error = std::move(text);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorBox->setVisible(m_error.has_value());
    adjustSize();
}

// The callback may lead to the dialog's destruction, so callers take what they still need from it
// beforehand.
void DataPortabilityDialog::closeDialog() {
    if (m_onClose)
        m_onClose();
}

// Draws a 10 % danger tint under the error box. The box is a child, so its geometry is already in
// this widget's coordinates and its icon and text are painted on top.
void DataPortabilityDialog::paintEvent(QPaintEvent*) {
    if (!m_errorBox->isVisible())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = AppColors::of(this).danger;
    fill.setAlphaF(0.1);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(m_errorBox->geometry()), 8, 8);
}

ExportDataDialog::ExportDataDialog(ProviderContainer& container, std::function<void()> onClose, QWidget* parent)
    : DataPortabilityDialog(container, dataExportGlyph, QStringLiteral("Export Data"),
                            QStringLiteral("Export all your tasks, notes, projects, goals, contacts, chat history, and "
                                           "attachments as a JSON file."),
                            QStringLiteral("Export"), std::move(onClose), parent) {
    setObjectName(QStringLiteral("exportDataDialog"));
    connect(actionButton(), &QPushButton::clicked, this, [this] { exportData(); });
}

// Fetches the bytes, asks where to save them, then closes. It ends in one of three ways: closed
// with a toast, open again without a message after a cancel, or open with an error.
void ExportDataDialog::exportData() {
    // The disabled button already blocks a second click; this covers direct calls to the public
    // method.
    if (busy())
        return;
    setBusy(true);
    setErrorText(std::nullopt);
    // The lambda captures nothing on purpose: it is destroyed when exportData returns, while the
    // coroutine goes on. Parameters are copied into the coroutine frame and live as long as it
    // does; captures would dangle after the first suspension.
    auto run = [](QPointer<ExportDataDialog> self, std::shared_ptr<DataPortabilityActions> actions,
                  std::shared_ptr<DataFileDialogs> files) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            const QByteArray bytes = co_await actions->exportData();
            if (!self)
                co_return;
            // An empty answer raises no exception, so it is turned into an error here, before a
            // save dialog could offer to write an empty file.
            if (bytes.isEmpty()) {
                self->setErrorText(QStringLiteral("Received empty export data"));
                self->setBusy(false);
                co_return;
            }
            // The date is taken after the download, so an export that runs past midnight carries
            // the later day.
            const QString name = exportFileName(QDate::currentDate());
            const std::optional<QString> path =
                co_await files->saveFile(self, QStringLiteral("Save export file"), name, bytes);
            if (!self)
                co_return;
            // Cancelling the save is no failure: the dialog becomes usable again and the fetched
            // bytes are dropped.
            if (!path) {
                self->setBusy(false);
                co_return;
            }
            // Taken before closing, because `self` may be null once closeDialog returns. The
            // container itself does not belong to the dialog.
            ProviderContainer& container = self->m_container;
            self->closeDialog();
            showToast(container, QStringLiteral("Data exported successfully"));
            co_return;
        } catch (const ApiError& error) {
            failure = error.message();
        } catch (...) {
            // Also reached when writing the file fails, as saveFile reports that with
            // std::runtime_error; the user then sees the general text.
            failure = unexpectedDataError();
        }
        // The await that threw may have outlasted the dialog, so it is checked once more for both
        // catch branches.
        if (!self)
            co_return;
        self->setErrorText(failure);
        self->setBusy(false);
    };
    // The providers are read now, while the dialog exists; the shared pointers then keep both
    // objects alive for the coroutine.
    detach(run(this, m_container.read(dataPortabilityActionsProvider), m_container.read(dataFileDialogsProvider)),
           QStringLiteral("[ExportDataDialog]"));
}

ImportDataDialog::ImportDataDialog(ProviderContainer& container, std::function<void()> onClose, QWidget* parent)
    : DataPortabilityDialog(container, dataImportGlyph, QStringLiteral("Import Data"),
                            QStringLiteral("Import data from a Korvella export file. This adds to your existing data "
                                           "\u2014 nothing will be overwritten or deleted."),
                            QStringLiteral("Import"), std::move(onClose), parent) {
    setObjectName(QStringLiteral("importDataDialog"));
    m_fileButton = new QPushButton(this);
    m_fileButton->setProperty("kind", QStringLiteral("outlined"));
    m_fileButton->setObjectName(QStringLiteral("importDataFile"));
    m_fileButton->setIcon(dataFileIcon(m_fileButton));
    insertRow(m_fileButton);
    connect(m_fileButton, &QPushButton::clicked, this, [this] { pickFile(); });
    connect(actionButton(), &QPushButton::clicked, this, [this] { importData(); });
    // Needed once at the start: it gives the file button its label and disables Import until a
    // file is chosen.
    updateButtons();
}

// Runs from setBusy and setChosenFile, and refines the base rule: the action also needs a chosen
// file.
void ImportDataDialog::updateButtons() {
    DataPortabilityDialog::updateButtons();
    // The pointer stays null until the constructor body creates the button.
    if (!m_fileButton)
        return;
    actionButton()->setEnabled(!busy() && m_filePath.has_value());
    m_fileButton->setEnabled(!busy());
    const QString label = m_fileName.value_or(QStringLiteral("Choose file\u2026"));
    // Comes to 314 pixels. The 48 is the two side margins of 24; the width is derived from the
    // fixed dialog width, so it does not depend on the button having been laid out.
    const int room = dataDialogWidth - 48 - 32 - 26;
    m_fileButton->setText(m_fileButton->fontMetrics().elidedText(label, Qt::ElideRight, room));
    // Eliding cuts the end of a long name, extension included, so the full name stays readable
    // here.
    m_fileButton->setToolTip(m_fileName.value_or(QString()));
}

// Stores the path unchecked; the contents are examined when the import starts. For
// "/tmp/backup.json" the button shows "backup.json". An error about an earlier file is cleared.
void ImportDataDialog::setChosenFile(const QString& path) {
    m_filePath = path;
    m_fileName = QFileInfo(path).fileName();
    setErrorText(std::nullopt);
    updateButtons();
}

void ImportDataDialog::pickFile() {
    if (busy())
        return;
    auto run = [](QPointer<ImportDataDialog> self, std::shared_ptr<DataFileDialogs> files) -> QCoro::Task<> {
        const std::optional<QString> path = co_await files->pickJsonFile(self);
        // Cancelling the picker leaves an earlier choice in place.
        if (self && path)
            self->setChosenFile(*path);
    };
    detach(run(this, m_container.read(dataFileDialogsProvider)), QStringLiteral("[ImportDataDialog]"));
}

void ImportDataDialog::importData() {
    if (busy())
        return;
    // The action button is disabled in this state, so this answers direct calls.
    if (!m_filePath) {
        setErrorText(QStringLiteral("Select a file first"));
        return;
    }
    setBusy(true);
    setErrorText(std::nullopt);
    // The path is copied into the coroutine, so the running import does not depend on the dialog's
    // field. As in the export, nothing is captured.
    auto run = [](QPointer<ImportDataDialog> self, std::shared_ptr<DataPortabilityActions> actions,
                  QString path) -> QCoro::Task<> {
        std::optional<QString> failure;
        try {
            // Checked here, so a file the server would refuse is never sent.
            Json file = readImportFile(path);
            // An absent answer still counts as success; importSummaryMessage then falls back to
            // its general text.
            const std::optional<Json> answer = co_await actions->importData(std::move(file));
            if (!self)
                co_return;
            ProviderContainer& container = self->m_container;
            self->closeDialog();
            showToast(container, importSummaryMessage(answer));
            co_return;
        } catch (const ApiError& error) {
            failure = error.message();
        } catch (const ImportFileError& error) {
            // These texts are written for the dialog. A file that cannot be read raises a plain
            // std::runtime_error instead and ends in the general text below.
            failure = error.message();
        } catch (...) {
            failure = unexpectedDataError();
        }
        if (!self)
            co_return;
        self->setErrorText(failure);
        self->setBusy(false);
    };
    detach(run(this, m_container.read(dataPortabilityActionsProvider), *m_filePath),
           QStringLiteral("[ImportDataDialog]"));
}

namespace {

// The dialog needs a close callback before its overlay exists, and the overlay needs the dialog. A
// shared, still empty pointer breaks the circle: the callback holds it, and it is filled once
// showDialog returns.
template <typename Dialog> void openDataPortabilityDialog(QWidget* context, ProviderContainer& container) {
    if (!context)
        return;
    auto overlay = std::make_shared<QPointer<Overlay>>();
    auto* dialog = new Dialog(container, [overlay] {
        // The pointer is null before showDialog returns and after the overlay is destroyed; the
        // open check keeps a second call from closing it again.
        if (*overlay && (*overlay)->isOpen())
            (*overlay)->close(true);
    });
    OverlayOptions options;
    // Cancel is disabled while busy, and this keeps a click outside from closing the dialog in the
    // middle of a request.
    options.barrierDismissible = false;
    *overlay = OverlayHost::of(context)->showDialog(dialog, options);
}

} // namespace

void openExportDataDialog(QWidget* context, ProviderContainer& container) {
    openDataPortabilityDialog<ExportDataDialog>(context, container);
}

void openImportDataDialog(QWidget* context, ProviderContainer& container) {
    openDataPortabilityDialog<ImportDataDialog>(context, container);
}

} // namespace korvella
