#pragma once
// The object model "library": the seven stored entities with their attributes, relationships (each with
// its inverse) and the indexes of their identifier columns. One instance per process.

#include "platform/store/ObjectModel.h"

#include <memory>

namespace shelvara {

class LibraryModel {
public:
    static const QString name; // "library"
    static std::shared_ptr<const platform::ObjectModel> shared();
};

} // namespace shelvara
