/*
 * Keeps one picture widget per image node path in `m_pictures`, as children of the viewport.
 * heightFor makes or reuses a widget while its block is measured; place then positions and shows
 * the widgets on screen and drops the rest. A layout request reaching the viewport compares
 * heights again and passes changed blocks to `m_relayout`. A new width from a picture goes into
 * the document as a transaction, and the next heightFor finds a different key and builds a new
 * widget.
 */
#include "features/editor/view/editor_picture_widgets.h"

#include "core/network/api_config.h"
#include "core/state/provider_container.h"
#include "data/session/session_providers.h"
#include "features/editor/engine/editor_images.h"
#include "features/editor/engine/editor_state.h"
#include "shared/components/scope/provider_scope.h"

#include <QEvent>
#include <QTimer>

#include <cmath>

namespace korvella {

namespace {

std::optional<double> editorPictureNumber(const BlockNode& node, const char* key) {
    const Json& value = node.attribute(key);
    if (!value.is_number())
        return std::nullopt;
    return value.get<double>();
}

// The width comes from the node and not from `input`, where a node without one has the window's
// width: with that in the key, resizing the window would rebuild such pictures.
EditorPictureKey editorPictureKeyOf(const AuthImageBlock::Input& input, const BlockNode& node) {
    return EditorPictureKey{input.url,
                            input.headers,
                            editorPictureNumber(node, "width"),
                            input.height,
                            static_cast<int>(input.alignment),
                            input.editable};
}

} // namespace

AuthImageBlock::Input editorPictureInput(const BlockNode& node, const QString& serverBaseUrl,
                                         const QString& accessToken, bool editable, double windowWidth) {
    AuthImageBlock::Input input;
    const Json& url = node.attribute("url");
    input.url =
        imageDisplayUrl(url.is_string() ? QString::fromStdString(url.get<std::string>()) : QString(), serverBaseUrl);
    if (const std::optional<QString> authorization = imageAuthorization(input.url, serverBaseUrl, accessToken))
        input.headers.set(QStringLiteral("Authorization"), *authorization);
    input.width = editorPictureNumber(node, "width").value_or(windowWidth);
    input.height = editorPictureNumber(node, "height");
    input.alignment = imageAlignmentOf(node.attribute("align"));
    input.editable = editable;
    return input;
}

EditorPictureWidgets::EditorPictureWidgets(QWidget* viewport, EditorState& state, std::function<void(int)> relayout)
    : QObject(viewport)
    , m_viewport(viewport)
    , m_state(state)
    , m_relayout(std::move(relayout)) {
    // A picture's widget asks its parent for a new layout when its height changes.
    m_viewport->installEventFilter(this);
}

// The widgets belong to the viewport, not to this object, so they are deleted here. A QPointer is
// null once its widget is gone, which makes the delete harmless if the viewport destroyed it
// first.
EditorPictureWidgets::~EditorPictureWidgets() {
    for (auto& [path, picture] : m_pictures)
        delete picture.widget.data();
}

ProviderContainer* EditorPictureWidgets::container() const {
    return providerContainerOf(m_viewport);
}

double EditorPictureWidgets::heightFor(const BlockPath& path, const BlockNode& node, double width) {
    ProviderContainer* container = this->container();
    // Without a container no widget can be built, so the block gets the loading height and no
    // entry is stored.
    if (!container)
        return AuthImageBlock::kLoadingHeight;
    const std::optional<QString>& token = container->read(authStateProvider).accessToken;
    const QString& base = container->read(apiBaseUrlProvider);
    const QWidget* window = m_viewport->window();
    AuthImageBlock::Input input =
        editorPictureInput(node, base, token.value_or(QString()), m_state.isEditable(), window->width());
    const EditorPictureKey key = editorPictureKeyOf(input, node);
    // Creates an empty entry on first use; its null widget then leads into the branch that builds
    // one.
    Picture& picture = m_pictures[path];
    if (!picture.widget || !(picture.key == key)) {
        if (picture.widget)
            picture.widget->deleteLater();
        // `path` is captured by value because the callback outlives this call.
        input.onResize = [this, path](double newWidth) { resized(path, newWidth); };
        picture.key = key;
        picture.widget = new AuthImageBlock(*container, std::move(input), m_viewport);
        // Stays hidden until place gives it a rectangle; a block can be measured without being
        // shown.
        picture.widget->hide();
    }
    // The width and height are kept for eventFilter, which measures again at this width to see
    // whether the picture has changed.
    picture.width = width;
    picture.height = picture.widget->heightForWidth(static_cast<int>(width));
    return picture.height;
}

void EditorPictureWidgets::place(const std::vector<std::pair<BlockPath, QRect>>& shown) {
    std::map<BlockPath, QRect> where(shown.begin(), shown.end());
    for (auto it = m_pictures.begin(); it != m_pictures.end();) {
        const auto place = where.find(it->first);
        // An entry goes when its path is not among the shown ones, and also when its widget was
        // destroyed elsewhere.
        if (place == where.end() || !it->second.widget) {
            if (it->second.widget)
                it->second.widget->deleteLater();
            // erase returns the next entry, so this branch must not advance the iterator again.
            it = m_pictures.erase(it);
            continue;
        }
        if (it->second.widget->geometry() != place->second)
            it->second.widget->setGeometry(place->second);
        it->second.widget->setVisible(true);
        ++it;
    }
}

AuthImageBlock* EditorPictureWidgets::pictureAt(const BlockPath& path) const {
    const auto it = m_pictures.find(path);
    return it == m_pictures.end() ? nullptr : it->second.widget.data();
}

bool EditorPictureWidgets::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && event->type() == QEvent::LayoutRequest) {
        // Indices are collected before any relayout, because laying out a block can call
        // heightFor, and a change to `m_pictures` during the loop could invalidate its iterator.
        std::vector<int> changed;
        for (const auto& [path, picture] : m_pictures) {
            if (!picture.widget || path.empty())
                continue;
            const double height = picture.widget->heightForWidth(static_cast<int>(picture.width));
            // Differences under a pixel are ignored: going from 200 to 200.6 changes nothing,
            // going to 201 lays the block out again.
            if (std::abs(height - picture.height) >= 1)
                changed.push_back(path.front());
        }
        for (int index : changed)
            m_relayout(index);
    }
    // The request is passed on, so the viewport still handles it itself.
    return QObject::eventFilter(watched, event);
}

void EditorPictureWidgets::resized(const BlockPath& path, double width) {
    // The drag's release is still being delivered to the picture's handle; the new width (which makes a new
    // widget) goes in after it.
    QTimer::singleShot(0, this, [this, path, width] {
        // Computed when the timer fires, from the document as it is then. With `this` as the
        // timer's context, the call is dropped if this object is destroyed first.
        const Transaction resize = imageResize(m_state.document(), path, width);
        if (!resize.isEmpty())
            m_state.apply(resize);
    });
}

} // namespace korvella
