#pragma once
// How a screen tells a write that failed: with what it did not save, in the words of the details sheet ("Not
// saved: the tag “Sci-fi”.", "“Dune” was not moved to the Wishlist."), and then why, so that the notice never
// says only that something went wrong.

#include "platform/core/Error.h"

#include <QString>
#include <QStringList>

namespace shelvara {

// The answer as it was when it succeeded; else a failure whose message names what was not saved, then why.
platform::Result<bool> toldAsNotSaved(const platform::Result<bool>& answer, const QString& what);
platform::Error notSavedError(const platform::Error& why, const QString& what);
// "Not saved: <what>." for a screen's part that was not saved.
QString notSavedText(const QString& what);
// "Not saved: “Dune” (comment, tags)." for changes of one book, named so, that were not saved (a notice may
// be seen once the book's screen has gone, or be written as the program ends).
QString notSavedOfBookText(const QString& bookName, const QStringList& changes);
// "Not saved: “A”, “B”." for names typed in a list that were not stored ("Not saved: the changes." for none).
QString notSavedNames(const QStringList& names);
// "“Name” was not deleted."
QString notDeletedText(const QString& name);
// What a list of names did not store, then why: the name it did not delete (when it deleted one and nothing
// typed is left unstored), else the names typed that were not stored.
platform::Error listNotSavedError(const platform::Error& why, const QString& deleted,
                                  const QStringList& unsavedNames);

} // namespace shelvara
