/*
 * Drives a task's attachments section, and the bottom sheet that holds one, inside a shown window,
 * with provider overrides standing in for the repository, file picker, file opener, session and
 * thumbnail loader. A test builds a rig, scripts the fakes, shows the section, acts on it and then
 * settles the event loop before it checks anything. What the list holds, and whether it loads or
 * fails, must be set before the section is shown, because showing it starts the load. Results are
 * read back from the section's rows and texts, from the toast provider and from what the fakes
 * recorded.
 */
#include "app/app_composition.h"
#include "core/network/api_config.h"
#include "core/network/network_image_cache.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/attachments/attachment_providers.h"
#include "features/attachments/attachment_row.h"
#include "features/attachments/attachments_section.h"
#include "features/attachments/attachments_sheet.h"
#include "shared/components/hooks/entity_sheets_hooks.h"
#include "shared/components/menus/context_menu.h"
#include "shared/components/overlay/choice_dialog.h"
#include "shared/components/overlay/overlay.h"
#include "shared/components/overlay/overlay_host.h"
#include "shared/components/overlay/toast_controller.h"
#include "shared/components/scope/provider_scope.h"
#include "shared/components/search/icon_button.h"
#include "shared/components/theme/app_colors.h"
#include "shared/utils/file_picker.h"
#include "shared/utils/url_launcher.h"
#include "support/fake_attachment_repository.h"
#include "support/log_capture.h"
#include "support/shell_fakes.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace korvella {
namespace {

using test::attachmentFixture;

// Files the fake's list under the same pair that the section is built with. The sheet test passes
// the same "task" and "t1" as literals, so a change here must be made there too.
const AttachmentEntityKey kSectionTask{QStringLiteral("task"), QStringLiteral("t1")};

// There is no co_await, so the image is ready without waiting on any event, and settling the rig
// is enough to get it into a row.
QCoro::Task<LoadedImage> sectionThumbnailReady() {
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    co_return LoadedImage{std::move(image)};
}

QCoro::Task<LoadedImage> sectionThumbnailFails() {
    throw ImageFetchError("HTTP 404");
    // Never reached, but the co_return makes this function a coroutine. The exception is then kept
    // in the task and rethrown to whoever awaits it, instead of escaping from the call itself.
    co_return LoadedImage{};
}

// A section for task t1 in a shown window: attachments in memory, a scripted picker, an opener that only records,
// thumbnails that load or fail as the test says.
struct SectionRig {
    // The overrides capture this, so a rig must stay at one address. It can't be copied, because
    // of its unique_ptr members, and declaring a destructor leaves it without a move constructor.
    explicit SectionRig(QList<Attachment> attachments = {}, bool thumbnailsFail = false) {
        repository->lists[kSectionTask] = std::move(attachments);
        container = std::make_unique<ProviderContainer>(std::vector<ProviderOverride>{
            attachmentRepositoryProvider.overrideWithValue(std::static_pointer_cast<AttachmentRepository>(repository)),
            filePickerProvider.overrideWithValue(std::static_pointer_cast<FilePicker>(picker)),
            localFileOpenerProvider.overrideWithValue(LocalFileOpener([this](const QUrl& url) {
                // Returning true reports a successful open, so a test that expects no toast after
                // a tap isn't disturbed by an open failure.
                opened.append(url);
                return true;
            })),
            authStateProvider.overrideWith([] { return std::make_shared<test::FixedSession>(QStringLiteral("u1")); }),
            networkImageProvider.overrideWith([this, thumbnailsFail](Ref&, const NetworkImageRequest& request) {
                // Recorded before the outcome is chosen, so a request is counted whether its
                // thumbnail loads or fails.
                thumbnailRequests.append(request);
                return thumbnailsFail ? sectionThumbnailFails() : sectionThumbnailReady();
            }),
        });
        window = std::make_unique<QWidget>();
        window->resize(600, 600);
        setProviderScope(window.get(), *container);
        window->show();
    }
    // Widgets go first, while the container they read from still exists. The section may already
    // be gone, either deleted by a test or never made; the QPointer is then null and the delete
    // does nothing.
    ~SectionRig() {
        delete section;
        window.reset();
    }

    // The window is the section's parent and owns it. The returned reference is good only until
    // the section is deleted, so code that runs after that must go through the QPointer.
    AttachmentsSection& show(bool editable) {
        section =
            new AttachmentsSection(*container, kSectionTask.entityType, kSectionTask.entityId, editable, window.get());
        // The window has no layout, so the section gets its size here; without one, height checks
        // and click positions would mean little.
        section->setGeometry(0, 0, 600, 500);
        section->show();
        settle();
        return *section;
    }
    // Handling events can change providers, and flushing providers can post new events, so the two
    // alternate for several passes. The count is fixed, so a load or upload that a test holds back
    // can't make this loop forever.
    void settle() {
        for (int i = 0; i < 8; ++i) {
            QApplication::processEvents();
            container->flush();
        }
        // Applies a pending layout now, so that sizes and click positions read next are current.
        // The section is checked because a test may have deleted it.
        if (section && section->layout())
            section->layout()->activate();
    }
    QStringList rowNames() const {
        QStringList names;
        for (AttachmentRow* row : section->rows())
            names << row->attachment().originalFilename();
        return names;
    }
    // Gives nullptr for an index past the end, which tap() reports as a failed assertion instead
    // of crashing.
    AttachmentRow* row(int i) const { return section->rows().value(i); }
    void tap(AttachmentRow* row) {
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton, {}, row->cardRect().center() - QPoint(60, 0));
        settle();
    }
    Overlay* top() const { return OverlayHost::of(window.get())->topOverlay(); }
    // Null when there is no overlay, when it is closed and when it holds another type of content,
    // so one null check in a test covers all three.
    template <typename T> T* topContent() const {
        Overlay* overlay = top();
        return overlay && overlay->isOpen() ? qobject_cast<T*>(overlay->content()) : nullptr;
    }
    std::optional<Toast> toast() const { return container->read(toastProvider); }
    // Empty both without a toast and with an empty message, so tests that expect no toast check
    // toast() instead.
    QString toastText() const { return toast() ? toast()->message() : QString(); }

    // The fakes and the recording lists are declared before the container, so they are destroyed
    // after it and the overrides never outlive what they point to.
    std::shared_ptr<test::FakeAttachmentRepository> repository = std::make_shared<test::FakeAttachmentRepository>();
    std::shared_ptr<ScriptedFilePicker> picker = std::make_shared<ScriptedFilePicker>();
    QList<QUrl> opened;
    QList<NetworkImageRequest> thumbnailRequests;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QWidget> window;
    QPointer<AttachmentsSection> section;
};

// The sizes cover three units: 1536 / 1024 gives "1.5 KB", 1048576 gives "1.0 MB" and zero still
// shows as "0 B". The names mix upper-case extensions with one that has none.
QList<Attachment> threeFiles() {
    return {
        attachmentFixture(QStringLiteral("a1"), QStringLiteral("report.DOCX"), QStringLiteral("application/zip"), 1536),
        attachmentFixture(QStringLiteral("a2"), QStringLiteral("clip.MOV"), QStringLiteral("video/quicktime"), 1048576),
        attachmentFixture(QStringLiteral("a3"), QStringLiteral("README"), QStringLiteral("text/plain"), 0)};
}

TEST(AttachmentsSection, ShowsTheListsStateInPlaceOfTheRows) {
    struct StateCase {
        const char* name;
        bool holdList;
        bool failList;
        QList<Attachment> attachments;
        bool editable;
        AttachmentsSection::Shown shown;
        const char* message;
    };
    // The failed case expects a fixed text, not the "Server error" that the repository reports.
    // The empty text is the same whether or not files can be added.
    const StateCase cases[] = {
        {"loading", true, false, {}, true, AttachmentsSection::Shown::loading, ""},
        {"failed", false, true, {}, true, AttachmentsSection::Shown::error, "Failed to load attachments"},
        {"empty", false, false, {}, true, AttachmentsSection::Shown::empty, "Add files, images, or links"},
        {"empty, not editable",
         false,
         false,
         {},
         false,
         AttachmentsSection::Shown::empty,
         "Add files, images, or links"},
        {"rows", false, false, threeFiles(), true, AttachmentsSection::Shown::rows, ""},
    };
    for (const StateCase& c : cases) {
        // A fresh rig for each case, so a held list or a failure can't leak into the next one.
        SectionRig rig(c.attachments);
        rig.repository->holdLists = c.holdList;
        if (c.failList)
            rig.repository->listFailure = ApiError(QStringLiteral("Server error"), 500);
        AttachmentsSection& section = rig.show(c.editable);
        EXPECT_EQ(section.shown(), c.shown) << c.name;
        EXPECT_EQ(section.messageText(), QString::fromUtf8(c.message)) << c.name;
        // The button depends on editable alone: it is there while loading, after a failure and on
        // an empty list.
        EXPECT_EQ(section.addButton() != nullptr, c.editable) << c.name;
        const auto* header = section.findChild<QWidget*>(QStringLiteral("attachmentsSectionHeader"));
        ASSERT_NE(header, nullptr);
        EXPECT_GE(header->height(), 16) << c.name << ": the caption shows either way";
        if (c.editable) {
            EXPECT_EQ(section.addButton()->toolTip(), QStringLiteral("Add attachment"));
            EXPECT_GE(section.addButton()->width(), 44);
            EXPECT_GE(section.addButton()->height(), 44);
        }
        // Lets go of the list held in the loading case while its rig still exists.
        rig.repository->releaseLists();
    }
}

TEST(AttachmentsSection, RowsFollowTheListsOrderWithTheirTypeAndSize) {
    SectionRig rig(threeFiles());
    rig.show(true);
    EXPECT_EQ(rig.rowNames(), (QStringList{"report.DOCX", "clip.MOV", "README"}));
    const struct {
        char32_t icon;
        QColor color;
        const char* size;
    } expected[] = {
        {0xE1BF, QColor(0x3E, 0x57, 0x66), "1.5 KB"},
        {0xF0598, QColor(0x8A, 0x91, 0x99), "1.0 MB"},
        {0xE342, QColor(0x8A, 0x91, 0x99), "0 B"},
    };
    // Expected values are matched by position, so they must stay in the order of threeFiles().
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rig.row(i)->typeLook(), (AttachmentTypeLook{expected[i].icon, expected[i].color})) << i;
        EXPECT_EQ(rig.row(i)->sizeText(), QString::fromLatin1(expected[i].size)) << i;
        EXPECT_FALSE(rig.row(i)->showsThumbnail()) << "not pictures: no thumbnail asked for";
    }
    EXPECT_TRUE(rig.thumbnailRequests.isEmpty());
}

TEST(AttachmentsSection, ANonEditableSectionHasNoAddButtonNorMenusButItsRowsStillOpen) {
    SectionRig rig(threeFiles());
    rig.repository->contents[QStringLiteral("a1")] = "the report";
    AttachmentsSection& section = rig.show(false);
    EXPECT_EQ(section.addButton(), nullptr);
    for (AttachmentRow* row : section.rows())
        EXPECT_EQ(row->menuButton(), nullptr);
    rig.tap(rig.row(0));
    ASSERT_EQ(rig.opened.size(), 1);
    // The opener only recorded the URL, so the downloaded file can be read here to check that its
    // bytes and its original name both survived.
    QFile opened(rig.opened.first().toLocalFile());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    EXPECT_EQ(opened.readAll(), QByteArray("the report"));
    EXPECT_EQ(QFileInfo(opened).fileName(), QStringLiteral("report.DOCX"));
    EXPECT_FALSE(rig.toast());

    // Editable again (a task reopened): the header and each row get their buttons back.
    section.setEditable(true);
    // The row is looked up again after the change instead of reusing an earlier pointer, so this
    // holds whether rows are updated or rebuilt.
    EXPECT_NE(section.addButton(), nullptr);
    EXPECT_NE(rig.row(2)->menuButton(), nullptr);
}

TEST(AttachmentsSection, TheRowMenuDownloadsOrAsksBeforeItDeletes) {
    SectionRig rig(threeFiles());
    rig.show(true);
    AttachmentRow* row = rig.row(1);
    ASSERT_NE(row->menuButton(), nullptr);
    QTest::mouseClick(row->menuButton(), Qt::LeftButton);
    rig.settle();
    ContextMenu* menu = rig.topContent<ContextMenu>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->labels(), (QStringList{"Download", "Delete"}));
    EXPECT_EQ(menu->entries().value(1).textColor, QColor(0xB0, 0x43, 0x2A));
    EXPECT_EQ(menu->entries().value(1).iconColor, QColor(0xB0, 0x43, 0x2A));
    // Entries are chosen by id, not by the label checked above.
    menu->choose(QStringLiteral("download"));
    rig.settle();
    ASSERT_EQ(rig.opened.size(), 1);
    EXPECT_EQ(QFileInfo(rig.opened.first().toLocalFile()).fileName(), QStringLiteral("clip.MOV"));

    // Cancel, a dismissed dialog, a refused delete: the attachment stays. Delete: it goes.
    enum class Answer { cancel, dismiss, refused, remove };
    // The order matters: remove comes last because the other three answers need clip.MOV to be
    // still at index 1.
    for (const Answer answer : {Answer::cancel, Answer::dismiss, Answer::refused, Answer::remove}) {
        // The refused round leaves an error toast and a scripted failure behind. Without these two
        // resets the remove round would be refused again, or would fail its check for no toast.
        rig.container->read(toastProvider.notifier()).dismiss();
        rig.repository->deleteFailure.reset();
        if (answer == Answer::refused)
            rig.repository->deleteFailure = ApiError(QStringLiteral("Attachment not found"), 404);
        // Calls the action directly, since the click path through the menu was covered above. The
        // row is fetched anew each round because the list may have changed.
        rig.row(1)->onMenuAction(QStringLiteral("delete"));
        rig.settle();
        ChoiceDialog* dialog = rig.topContent<ChoiceDialog>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->title(), QStringLiteral("Delete attachment"));
        EXPECT_EQ(dialog->text(), QStringLiteral("Delete \"clip.MOV\"?"));
        EXPECT_EQ(dialog->labels(), (QStringList{"Cancel", "Delete"}));
        // The dialog's ids are the strings "false" and "true", while its labels read Cancel and
        // Delete. Dismissing gives no id at all and must count as a no.
        if (answer == Answer::cancel)
            dialog->choose(QStringLiteral("false"));
        else if (answer == Answer::dismiss)
            rig.top()->dismiss();
        else
            dialog->choose(QStringLiteral("true"));
        rig.settle();
        const bool gone = answer == Answer::remove;
        EXPECT_EQ(rig.rowNames(),
                  gone ? (QStringList{"report.DOCX", "README"}) : (QStringList{"report.DOCX", "clip.MOV", "README"}))
            << int(answer);
        // The fake lists only deletes that went through, so a refused one leaves this empty just
        // as a cancelled one does.
        EXPECT_EQ(rig.repository->deletedIds, gone ? QStringList{"a2"} : QStringList{}) << int(answer);
        if (answer == Answer::refused) {
            ASSERT_TRUE(rig.toast());
            EXPECT_EQ(rig.toast()->tone(), ToastTone::error);
            EXPECT_EQ(rig.toastText(), QStringLiteral("Attachment not found"));
        } else {
            EXPECT_FALSE(rig.toast()) << int(answer);
        }
    }
}

TEST(AttachmentsSection, PicturesShowTheirThumbnailOrTheTypeTileWhenItFails) {
    const QList<Attachment> picture{
        attachmentFixture(QStringLiteral("p1"), QStringLiteral("shot.png"), QStringLiteral("image/png"), 4096, 640)};
    {
        SectionRig rig(picture);
        rig.show(true);
        EXPECT_TRUE(rig.row(0)->showsThumbnail());
        ASSERT_EQ(rig.thumbnailRequests.size(), 1);
        EXPECT_EQ(rig.thumbnailRequests[0].url,
                  rig.container->read(apiBaseUrlProvider) + QStringLiteral("/attachments/p1/content"));
        // The content address needs the session's authorization, so the image request has to carry
        // the header itself.
        EXPECT_EQ(rig.thumbnailRequests[0].headers.value(QStringLiteral("Authorization")),
                  QStringLiteral("Bearer access"));
    }
    // Capture starts after the first rig's scope has closed, so the lines counted below come from
    // the failing thumbnail alone.
    test::ScopedLogCapture log;
    SectionRig rig(picture, true);
    rig.show(true);
    AttachmentRow* row = rig.row(0);
    EXPECT_FALSE(row->showsThumbnail());
    EXPECT_EQ(row->typeLook(), (AttachmentTypeLook{0xE332, QColor(0x8E, 0x6B, 0x8E)}));
    const QString line = QStringLiteral("AttachmentList: thumbnail failed for ") +
                         rig.container->read(apiBaseUrlProvider) + QStringLiteral("/attachments/p1/content: HTTP 404");
    // Exactly one line: the several passes of settling must not log the same failure again.
    EXPECT_EQ(log.lines().count(line), 1) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST(AttachmentsSection, AddUploadsThePickedFileAndSaysSo) {
    SectionRig rig;
    AttachmentsSection& section = rig.show(true);
    // An answer of nullopt plays a user who closes the picker without choosing.
    rig.picker->answer(std::nullopt);
    QTest::mouseClick(section.addButton(), Qt::LeftButton);
    rig.settle();
    EXPECT_EQ(rig.picker->asked(), 1);
    EXPECT_EQ(rig.picker->lastKind(), FilePickKind::anyFile);
    EXPECT_TRUE(rig.repository->uploadedPaths.isEmpty()) << "a cancelled picker uploads nothing";
    EXPECT_FALSE(rig.toast());

    // The fake takes the path as given, and the row then shows just its last part, "minutes.pdf".
    rig.picker->answer(QStringLiteral("/home/ann/Documents/minutes.pdf"));
    section.addAttachment();
    rig.settle();
    EXPECT_EQ(rig.repository->uploadedPaths, QStringList{"/home/ann/Documents/minutes.pdf"});
    EXPECT_EQ(rig.toastText(), QStringLiteral("Attachment uploaded"));
    EXPECT_EQ(rig.toast()->tone(), ToastTone::success);
    EXPECT_EQ(rig.rowNames(), QStringList{"minutes.pdf"}) << "the list reloads with the new attachment";
}

// Two uploads at once, failing in the other order: each toast names its own upload's failure.
TEST(AttachmentsSection, EachFailedUploadShowsItsOwnFailure) {
    SectionRig rig;
    AttachmentsSection& section = rig.show(true);
    rig.repository->holdUploads = true;
    // Answers queue up, one for each time the picker is asked, so both are scripted before the two
    // calls below.
    rig.picker->answer(QStringLiteral("/tmp/huge.bin"));
    rig.picker->answer(QStringLiteral("/tmp/odd.png"));
    section.addAttachment();
    section.addAttachment();
    rig.settle();
    ASSERT_EQ(rig.repository->uploadsWaiting(), 2) << "the button stays usable while an upload runs";
    rig.repository->failUpload(ApiError(QStringLiteral("File too large (the limit is 25 MiB)"), 400));
    rig.settle();
    EXPECT_EQ(rig.toastText(), QStringLiteral("File too large (the limit is 25 MiB)"));
    rig.repository->failUpload(ApiError(QStringLiteral("Not an image"), 404));
    rig.settle();
    EXPECT_EQ(rig.toastText(), QStringLiteral("Not an image"));
    EXPECT_EQ(rig.toast()->tone(), ToastTone::error);
    // Neither failed upload may leave a row behind.
    EXPECT_TRUE(rig.rowNames().isEmpty());
}

TEST(AttachmentsSection, AnUploadThatEndsAfterTheSectionWentShowsNothing) {
    SectionRig rig;
    AttachmentsSection& section = rig.show(true);
    rig.repository->holdUploads = true;
    rig.picker->answer(QStringLiteral("/tmp/a.txt"));
    section.addAttachment();
    rig.settle();
    // From here the section reference above is dangling. The QPointer turns null, so the later
    // settle() skips the layout and the rig's destructor deletes nothing.
    delete rig.section;
    rig.repository->finishUpload();
    rig.settle();
    EXPECT_FALSE(rig.toast());
}

TEST(AttachmentsSection, AFileThatCouldRunAProgramIsDownloadedButNotOpened) {
    SectionRig rig(
        {attachmentFixture(QStringLiteral("x1"), QStringLiteral("invoice.pdf"), QStringLiteral("application/pdf"))});
    // The literal is split after \x7f because a hex escape takes every hex digit that follows, and
    // the E of ELF is one. The length is given explicitly, and 7 + 57 makes 64 bytes, with an ELF
    // signature in front under a .pdf name.
    rig.repository->contents[QStringLiteral("x1")] = QByteArray("\x7f"
                                                                "ELF\x02\x01\x01",
                                                                7) +
                                                     QByteArray(57, '\0');
    rig.show(true);
    rig.tap(rig.row(0));
    EXPECT_EQ(rig.repository->downloadedIds, QStringList{"x1"});
    EXPECT_TRUE(rig.opened.isEmpty()) << "judged by the file's bytes, not by the server's type";
    ASSERT_TRUE(rig.toast());
    EXPECT_EQ(rig.toast()->tone(), ToastTone::info);
    EXPECT_EQ(rig.toastText(), QString::fromLatin1(kAttachmentNotOpenedText));

    // The second tap has to ask the repository again for this failure to show, so its message
    // replaces the earlier info toast.
    rig.repository->downloadFailure = ApiError(QStringLiteral("Attachment not found"), 404);
    rig.tap(rig.row(0));
    EXPECT_EQ(rig.toastText(), QStringLiteral("Attachment not found"));
    EXPECT_TRUE(rig.opened.isEmpty());
}

TEST(AttachmentsSheet, HoldsTheEntitysEditableSectionAtHalfTheWindow) {
    SectionRig rig(threeFiles());
    // Fills in the hooks that the sheet is opened through, so it runs before they are read.
    composeApp(*rig.container);
    const auto hooks = rig.container->read(entitySheetsHooksProvider);
    ASSERT_TRUE(hooks->showAttachmentsSheet);
    auto closed =
        hooks->showAttachmentsSheet(*rig.container, rig.window.get(), QStringLiteral("task"), QStringLiteral("t1"));
    rig.settle();
    Overlay* sheet = rig.top();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->kind(), OverlayKind::bottomSheet);
    // rig.show() isn't called here, so the rig's own section stays null and the one under test is
    // found inside the sheet.
    auto* section = sheet->content()->findChild<AttachmentsSection*>();
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isEditable());
    EXPECT_EQ(section->entityType(), QStringLiteral("task"));
    EXPECT_EQ(section->entityId(), QStringLiteral("t1"));
    EXPECT_EQ(section->rows().size(), 3);
    // Half of the window's 600 pixels, with 2 pixels of slack for rounding.
    EXPECT_NEAR(sheet->contentGeometry().height(), 300, 2);
    sheet->dismiss();
    rig.settle();
    EXPECT_FALSE(sheet->isOpen());
}

} // namespace
} // namespace korvella
