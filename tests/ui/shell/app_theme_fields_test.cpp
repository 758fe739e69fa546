// The window's style sheet draws form fields; a field that draws itself bare (the task title, row editors, quick
// add) keeps the font its view gave it and shows the background under it.
#include "app/app_theme.h"
#include "core/state/provider_container.h"
#include "features/mentions/mention_text_field.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_controller.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace korvella {
namespace {

TEST(AppThemeFields, OnlyFramedFieldsTakeTheFormLook) {
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        ProviderContainer container;
        TextController controller;
        QWidget root;
        root.resize(480, 200);
        QPalette palette = root.palette();
        palette.setColor(QPalette::Window, QColor(0x12, 0x80, 0x40));
        root.setPalette(palette);
        root.setAutoFillBackground(true);
        theme.applyTo(&root);
        auto* column = new QVBoxLayout(&root);
        auto* form = new QLineEdit(&root);
        MentionTextField::Options options;
        options.style = TextStyle::make(24, 500);
        auto* title = new MentionTextField(container, &controller, nullptr, std::move(options), &root);
        column->addWidget(form);
        column->addWidget(title);
        root.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(QFontInfo(form->font()).pixelSize(), 14);
        EXPECT_EQ(QFontInfo(title->input()->font()).pixelSize(), 24);
        EXPECT_EQ(title->input()->font().weight(), QFont::Medium);
        const QImage shot = root.grab().toImage();
        const QPoint corner = title->input()->mapTo(&root, QPoint(2, 2));
        EXPECT_EQ(shot.pixelColor(corner), QColor(0x12, 0x80, 0x40)) << "the bare field paints a panel of its own";
    }
}

} // namespace
} // namespace korvella
