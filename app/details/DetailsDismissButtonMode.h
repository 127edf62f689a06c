#pragma once
// What the left bar button of the details screen does: save the edits, close without writing, or ask to
// delete the stored book (it left its list).

namespace shelvara {

// `deleteItem` stands for the mode named "delete" (a C++ keyword).
enum class DetailsDismissButtonMode { save = 0, close = 1, deleteItem = 2 };

} // namespace shelvara
