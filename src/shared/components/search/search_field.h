#pragma once

#include "shared/utils/focus_node.h"
#include "shared/utils/text_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QHBoxLayout;

namespace korvella {

class IconButton;

// The two looks: a tinted box (pickers), or a bare row in larger type (the command palette).
enum class SearchFieldVariant { filled, inline_ /* "inline" is a keyword */ };

// The one-line search input shared by pickers and the command palette; the text lives in the caller's controller.
class SearchField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString hintText;
        SearchFieldVariant variant = SearchFieldVariant::filled;
        QWidget* leadingIcon = nullptr; // replaces the search glyph; the field takes it over
        QWidget* trailing = nullptr;    // the field takes it over
        bool autofocus = false;
        bool showClear = false;
    };

    SearchField(TextController* controller, FocusNode* focusNode, std::function<void(const QString&)> onChanged,
                Options options, QWidget* parent = nullptr);
    ~SearchField() override;

    // A new controller moves the subscription; the old one stays the caller's.
    void setController(TextController* controller);
    // A new focus node (or none) replaces the one in use; only an own node is disposed.
    void setFocusNode(FocusNode* focusNode);
    FocusNode* focusNode() const { return m_focusNode; }
    bool ownsFocusNode() const { return m_ownsFocusNode; }

    bool clearButtonShown() const;
    bool trailingShown() const;
    QLineEdit* input() const { return m_input; }
    void clear();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncFromController();
    void refreshEnd();
    void applyLook();

    QPointer<TextController> m_controller;
    QPointer<FocusNode> m_focusNode;
    bool m_ownsFocusNode = false;
    std::function<void(const QString&)> m_onChanged;
    Options m_options;
    QLineEdit* m_input;
    QWidget* m_leading;
    IconButton* m_clear;
    QMetaObject::Connection m_controllerConnection;
    bool m_autofocused = false;
};

} // namespace korvella
