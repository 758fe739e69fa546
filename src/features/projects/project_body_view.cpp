#include "features/projects/project_body_view.h"

namespace korvella {

namespace {
// Until the list and the board land: an empty body.
class EmptyProjectBody final : public ProjectBodyView {
public:
    using ProjectBodyView::ProjectBodyView;
    FindItems findItems(const QString&) const override { return {}; }
    void setFindMarks(const FindMarks&) override {}
    void revealItem(const QString&) override {}
};
} // namespace

ProjectBodyView* createProjectListView(ProviderContainer&, const QString&, const QString&, QWidget* parent) {
    return new EmptyProjectBody(parent);
}

} // namespace korvella
