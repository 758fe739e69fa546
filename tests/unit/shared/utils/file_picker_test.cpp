#include "shared/utils/file_picker.h"
#include "support/task_driver.h"

#include <QApplication>
#include <QFileDialog>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvella {
namespace {

// The picker's dialog that is open now (an answered one waits for its deletion).
QFileDialog* openPickerDialog(QWidget& parent) {
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
        for (auto* dialog : parent.findChildren<QFileDialog*>()) {
            if (dialog->isVisible())
                return dialog;
        }
    }
    return nullptr;
}

// The dialog opens without a nested loop and its answer comes through its signal: a cancel, or nothing at all
// when the window under it closes first (a dialog destroyed open never emits its signal).
TEST(SystemFilePicker, AnswersACancelOrAWindowThatWentAwayWithNothing) {
    FilePicker picker;
    QWidget window;
    auto image = test::start(picker.pickFile(&window, FilePickKind::image));
    QFileDialog* dialog = openPickerDialog(window);
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->nameFilters(), QStringList{QString::fromLatin1(kImagePickFilter)});
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    EXPECT_FALSE(image->done) << "it waits for the answer";
    dialog->reject();
    QApplication::processEvents();
    ASSERT_TRUE(image->done);
    EXPECT_FALSE(image->get());

    auto parent = std::make_unique<QWidget>();
    auto orphaned = test::start(picker.pickFile(parent.get(), FilePickKind::anyFile));
    ASSERT_TRUE(openPickerDialog(*parent));
    parent.reset();
    QApplication::processEvents();
    ASSERT_TRUE(orphaned->done);
    EXPECT_FALSE(orphaned->get());
}

} // namespace
} // namespace korvella
