#pragma once
// The object model "library": the seven stored entities with their attributes, relationships (each with
// its inverse) and the indexes of their identifier columns. One instance per process.

#include "platform/store/ObjectModel.h"

#include <memory>

namespace shelvara {

class LibraryModel {
public:
    static const QString name; // "library"
    // The model's version number, kept in every store: raise it with every change of the entities,
    // their attributes, relationships or indexes (a program refuses stores of a higher version).
    static constexpr int version = 1;
    // Shelvara's mark in the header of its store files ("SHLV").
    static constexpr qint32 applicationId = 0x53484C56;
    static std::shared_ptr<const platform::ObjectModel> shared();
};

} // namespace shelvara
