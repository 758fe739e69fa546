#include "shared/components/menus/menu_separator.h"

#include "shared/components/page_states/hairline_divider.h"

#include <QVBoxLayout>

namespace korvella {

MenuSeparator::MenuSeparator(QWidget* parent)
    : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(0);
    layout->addWidget(new HairlineDivider(12, 12, this));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(9);
    setFocusPolicy(Qt::NoFocus);
}

} // namespace korvella
