// The theme draws form fields; a field that draws itself bare (the task title, row editors, quick add) keeps the font
// its view gave it and shows the background under it. The stock widgets look as one style sheet on the root would
// make them.
#include "app/app_theme.h"
#include "core/state/provider_container.h"
#include "features/mentions/mention_text_field.h"
#include "shared/components/list/thin_scroll_bar.h"
#include "shared/components/search/search_field.h"
#include "shared/components/theme/text_style.h"
#include "shared/utils/text_controller.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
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
        // A bare field whose view asks for no panel (the palette's search).
        SearchField::Options searchOptions;
        searchOptions.variant = SearchFieldVariant::inline_;
        auto* search = new SearchField(
            &controller, nullptr, [](const QString&) {}, searchOptions, &root);
        QLineEdit* bare = search->findChild<QLineEdit*>();
        ASSERT_TRUE(bare);
        column->addWidget(form);
        column->addWidget(title);
        column->addWidget(search);
        root.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(QFontInfo(form->font()).pixelSize(), 14);
        EXPECT_EQ(QFontInfo(title->input()->font()).pixelSize(), 24);
        EXPECT_EQ(title->input()->font().weight(), QFont::Medium);
        const QImage shot = root.grab().toImage();
        const QPoint corner = title->input()->mapTo(&root, QPoint(2, 2));
        EXPECT_EQ(shot.pixelColor(corner), QColor(0x12, 0x80, 0x40)) << "the bare field paints a panel of its own";
        EXPECT_EQ(shot.pixelColor(bare->mapTo(&root, QPoint(bare->width() - 3, 2))), QColor(0x12, 0x80, 0x40))
            << "the search field is drawn on a panel";
    }
}

// The looks the theme gives stock widgets without a style sheet on the root match what that sheet gives them.
class StockLookTree {
public:
    explicit StockLookTree(QWidget* root) {
        root->resize(360, 640);
        auto* column = new QVBoxLayout(root);
        column->addWidget(new QLabel(QStringLiteral("Plain label"), root));
        auto* styled = new QLabel(QStringLiteral("Styled label"), root);
        styled->setFont(TextStyle::make(15, 800).font());
        column->addWidget(styled);
        auto* coloured = new QLabel(QStringLiteral("Own palette"), root);
        QPalette palette = coloured->palette();
        palette.setColor(QPalette::WindowText, Qt::red);
        coloured->setPalette(palette);
        column->addWidget(coloured);
        auto* ownSheet = new QLabel(QStringLiteral("Own sheet"), root);
        ownSheet->setStyleSheet(QStringLiteral("color: rgba(1, 120, 3, 255); font-size: 12px;"));
        column->addWidget(ownSheet);
        auto* form = new QLineEdit(QStringLiteral("someone@example.com"), root);
        column->addWidget(form);
        auto* wrong = new QLineEdit(root);
        wrong->setPlaceholderText(QStringLiteral("Password"));
        wrong->setProperty("error", true);
        column->addWidget(wrong);
        for (const char* kind : {"filled", "outlined", "text", ""}) {
            auto* button = new QPushButton(QString::fromLatin1(kind) + QStringLiteral(" button"), root);
            if (*kind)
                button->setProperty("kind", QString::fromLatin1(kind));
            column->addWidget(button);
        }
        auto* disabled = new QPushButton(QStringLiteral("Disabled"), root);
        disabled->setProperty("kind", QStringLiteral("filled"));
        disabled->setEnabled(false);
        column->addWidget(disabled);
        auto* scroll = new QScrollArea(root);
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(70);
        auto* content = new QWidget();
        auto* rows = new QVBoxLayout(content);
        for (int i = 0; i < 6; ++i)
            rows->addWidget(new QLabel(QStringLiteral("Row %1").arg(i), content));
        scroll->setWidget(content);
        column->addWidget(scroll);
        auto* thin = new ThinScrollBar(Qt::Vertical, root);
        thin->setRange(0, 100);
        thin->setPageStep(20);
        thin->setValue(40);
        thin->setFixedHeight(80);
        column->addWidget(thin);
        plain = new QWidget(root);
        column->addWidget(plain);
    }
    QWidget* plain = nullptr;
};

QImage stockLookShot(QWidget* root) {
    root->show();
    QCoreApplication::processEvents();
    // Only one of the two windows can hold the focus.
    if (QWidget* focused = root->focusWidget())
        focused->clearFocus();
    return root->grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Where two pictures differ first, for the failure message; empty when they are the same.
QString stockLookDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return QStringLiteral("sizes differ");
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("first at %1,%2").arg(x).arg(y);
        }
    }
    return {};
}

TEST(AppThemeFields, StockWidgetsLookAsUnderOneRootStyleSheet) {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
        const AppTheme theme = AppTheme::forBrightness(brightness);
        QWidget reference;
        Theme::install(&reference, theme.theme);
        reference.setStyleSheet(theme.styleSheet());
        StockLookTree referenceTree(&reference);
        QWidget themed;
        // The other theme first: installing the theme again restyles what was styled.
        AppTheme::forBrightness(brightness == Brightness::dark ? Brightness::light : Brightness::dark).applyTo(&themed);
        StockLookTree themedTree(&themed);
        stockLookShot(&themed);
        theme.applyTo(&themed);
        const QImage expected = stockLookShot(&reference);
        const QImage actual = stockLookShot(&themed);
        EXPECT_EQ(stockLookDifference(expected, actual), QString())
            << (brightness == Brightness::dark ? "dark" : "light");
        // The bundled family need not be installed here: the labels name it.
        const auto referenceLabels = reference.findChildren<QLabel*>();
        const auto themedLabels = themed.findChildren<QLabel*>();
        ASSERT_EQ(referenceLabels.size(), themedLabels.size());
        for (qsizetype i = 0; i < referenceLabels.size(); ++i) {
            EXPECT_EQ(referenceLabels[i]->font(), themedLabels[i]->font()) << referenceLabels[i]->text().toStdString();
            EXPECT_EQ(referenceLabels[i]->palette(), themedLabels[i]->palette())
                << referenceLabels[i]->text().toStdString();
        }
        // Only the fields, buttons and scroll bars go through the style-sheet engine.
        EXPECT_EQ(themedTree.plain->style(), QApplication::style());

        // A label polished elsewhere takes the look when it comes under the root.
        auto* late = new QLabel(QStringLiteral("Moved in"));
        late->ensurePolished();
        late->setParent(&themed);
        EXPECT_EQ(late->palette().color(QPalette::WindowText), theme.theme.textColor);
        EXPECT_EQ(late->font().family(), QStringLiteral("Satoshi"));
    }
}

// Selected text stays readable in framed and bare fields alike: the accent's tint under the theme's text colour.
TEST(AppThemeFields, SelectedTextKeepsTheTextColourOnTheAccentTint) {
    for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
        QWidget root;
        theme.applyTo(&root);
        auto* column = new QVBoxLayout(&root);
        auto* framed = new QLineEdit(QStringLiteral("framed"), &root);
        auto* bare = new QLineEdit(QStringLiteral("bare"), &root);
        bare->setFrame(false);
        column->addWidget(framed);
        column->addWidget(bare);
        root.show();
        QCoreApplication::processEvents();
        for (QLineEdit* field : {framed, bare}) {
            field->selectAll();
            const QColor highlight = field->palette().color(QPalette::Active, QPalette::Highlight);
            // The framed field's sheet names the soft accent; a bare one takes the accent at a fifth.
            const bool tinted = highlight == theme.theme.colors.accentSoft ||
                                (highlight.rgb() == accentColor.rgb() && highlight.alphaF() < 0.5);
            EXPECT_TRUE(tinted) << field->text().toStdString() << " " << highlight.name(QColor::HexArgb).toStdString();
            EXPECT_EQ(field->palette().color(QPalette::Active, QPalette::HighlightedText), theme.theme.textColor)
                << field->text().toStdString();
        }
    }
}

} // namespace
} // namespace korvella
