/*
 * Turns a failed write into a message that names what was not stored, followed by the reason on a
 * new line. The text helpers put names into localised formats, and the error helpers join such a
 * text to its cause through notSavedError.
 */
#include "app/shell/flow/NotSaved.h"

#include "platform/core/Localized.h"

namespace shelvara {

platform::Error notSavedError(const platform::Error& why, const QString& what) {
    const QString reason = why.description();
    // With an empty reason the message is `what` alone, without a trailing line break.
    return platform::Error::generic(reason.isEmpty() ? what : QString(what + u'\n' + reason));
}

platform::Result<bool> toldAsNotSaved(const platform::Result<bool>& answer, const QString& what) {
    if (answer && *answer)
        return answer;
    // A successful answer holding false counts as a failure too, but it carries no error to quote,
    // so the message is `what` alone.
    if (answer)
        return platform::fail(platform::Error::generic(what));
    return platform::fail(notSavedError(answer.error(), what));
}

QString notSavedText(const QString& what) {
    return platform::Localized::format(QStringLiteral("ChangesNotSaved"), {what});
}

QString notSavedOfBookText(const QString& bookName, const QStringList& changes) {
    const QString what =
        changes.isEmpty() ? platform::Localized::string(QStringLiteral("UnsavedOther")) : changes.join(u", ");
    // Two formats nest here: the changes "comment" and "tags" become "comment, tags", BookChanges
    // joins that to the book's name, and notSavedText wraps the result.
    return notSavedText(platform::Localized::format(QStringLiteral("BookChanges"), {bookName, what}));
}

QString notSavedNames(const QStringList& names) {
    QStringList quoted;
    for (const QString& name : names)
        quoted << platform::Localized::format(QStringLiteral("QuotedName"), {name});
    return notSavedText(quoted.isEmpty() ? platform::Localized::string(QStringLiteral("UnsavedOther"))
                                         : quoted.join(QStringLiteral(", ")));
}

QString notDeletedText(const QString& name) {
    return platform::Localized::format(QStringLiteral("NotDeleted"), {name});
}

platform::Error listNotSavedError(const platform::Error& why, const QString& deleted,
                                  const QStringList& unsavedNames) {
    // With "A" as the deleted name and "B" left unstored, the notice names only "B".
    return notSavedError(why, !deleted.isEmpty() && unsavedNames.isEmpty() ? notDeletedText(deleted)
                                                                           : notSavedNames(unsavedNames));
}

} // namespace shelvara
