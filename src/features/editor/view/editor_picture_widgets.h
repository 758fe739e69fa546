#pragma once
// The pictures of the editor's image blocks, as child widgets of its viewport. A picture's widget is made when
// its block is laid out, placed over the room the layout gave it and dropped once its block is off the screen;
// when its height changes (the picture arrived, failed, or a handle is dragged) its block is laid out again.

#include "features/editor/engine/block_document.h"
#include "shared/components/image/auth_image_block.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace korvella {

class EditorState;
class ProviderContainer;

// What a picture's widget is made from; a change makes a new one.
struct EditorPictureKey {
    QString url;
    HttpHeaders headers;
    std::optional<double> width;
    std::optional<double> height;
    int alignment = 0;
    bool editable = false;
    friend bool operator==(const EditorPictureKey&, const EditorPictureKey&) = default;
};

// The input of a picture's widget for the image node `node`: its display address (no access token, relative
// ones after the server's base address), the Authorization header only for the server's own origin, its width
// ("width", else `windowWidth`), height and alignment.
AuthImageBlock::Input editorPictureInput(const BlockNode& node, const QString& serverBaseUrl,
                                         const QString& accessToken, bool editable, double windowWidth);

class EditorPictureWidgets : public QObject {
    Q_OBJECT
public:
    // `relayout` lays the top-level block of that index out again.
    EditorPictureWidgets(QWidget* viewport, EditorState& state, std::function<void(int)> relayout);
    ~EditorPictureWidgets() override;

    // The container the pictures load through: the one of the viewport's scope, none outside every scope.
    ProviderContainer* container() const;
    // The height the picture of the image node at `path` takes at `width`, its widget made on first use.
    double heightFor(const BlockPath& path, const BlockNode& node, double width);
    // Puts the pictures of the shown blocks where they go (viewport rectangles); the others are dropped.
    void place(const std::vector<std::pair<BlockPath, QRect>>& shown);
    // The widget of the picture at `path`, none while its block is not shown.
    AuthImageBlock* pictureAt(const BlockPath& path) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Picture {
        EditorPictureKey key;
        QPointer<AuthImageBlock> widget;
        double width = 0;
        double height = 0;
    };
    void resized(const BlockPath& path, double width);

    QWidget* m_viewport;
    EditorState& m_state;
    std::function<void(int)> m_relayout;
    std::map<BlockPath, Picture> m_pictures;
};

} // namespace korvella
