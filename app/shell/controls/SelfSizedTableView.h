#pragma once
// A list that asks its layout for exactly the height of all its rows, for short lists inside a scrolling
// screen: its size hint follows its content.

#include "platform/ui/CollectionView.h"

namespace shelvara {

class SelfSizedTableView : public platform::CollectionView {
    Q_OBJECT
public:
    explicit SelfSizedTableView(QWidget* parent = nullptr);
};

} // namespace shelvara
