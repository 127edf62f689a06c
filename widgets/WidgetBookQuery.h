#pragma once
// The one store query both widgets run: the book a widget's configuration names, by any of its five
// identifiers, or the most recently updated book when it names none. At most one book is read.

#include "kit/model/Book.h"
#include "kit/model/BookSelectionIntent.h"
#include "kit/persistence/LocalBookRepository.h"

#include <functional>
#include <memory>
#include <optional>

namespace shelvara {

class WidgetBookQuery {
public:
    // The book, or nullopt when none matches or a fetch fails. Completes once, where the repository does;
    // the repository is held until then.
    static void fetch(const std::shared_ptr<LocalBookRepository>& repository,
                      const BookSelectionIntent& configuration,
                      std::function<void(std::optional<Book>)> completion);
};

} // namespace shelvara
