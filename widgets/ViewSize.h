#pragma once
// The layout sizes of the widget views. An entry view picks one from the family of the widget it draws:
// the progress widget small or medium, the quote widget medium or large.

namespace shelvara {

enum class ViewSize { small, medium, large };

} // namespace shelvara
