/*
 * Pairs content sizing with a Fixed vertical policy, so layouts neither stretch nor squeeze the
 * list.
 */
#include "app/shell/controls/SelfSizedTableView.h"

namespace shelvara {

SelfSizedTableView::SelfSizedTableView(QWidget* parent) : platform::CollectionView(parent) {
    setSizesToContent(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

} // namespace shelvara
