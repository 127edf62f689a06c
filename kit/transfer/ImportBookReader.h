#pragma once
// Turns one keyed row of an import file into a new book: each field read from the column that the
// import headers name for it, the read status and the list from columns with fixed names. The cover
// is not looked at here; the import adds it afterwards.

#include "kit/model/Book.h"
#include "kit/model/ImageRepository.h"
#include "kit/transfer/CsvParser.h"
#include "kit/transfer/ImportHeaders.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <memory>
#include <optional>

namespace shelvara {

class ImportBookReader {
public:
    // The row's book, or nothing when the row has no title (a title cell of two quotes gives an empty
    // title). Its id is the ISBN-13 digits, else the ISBN-10 digits, else a new UUID; it is created now
    // and carries the given image repository. Other texts that read as empty are absent.
    static std::optional<Book> book(const CsvParser::KeyedRow& row, const ImportHeaders& headers,
                                    std::shared_ptr<ImageRepository> imageRepository,
                                    const QLocale& locale = QLocale(),
                                    const std::optional<QTimeZone>& zone = std::nullopt);
    // The ISBN the cover lookup asks for: the ISBN-13, else the ISBN-10; nothing when neither holds
    // any character.
    static std::optional<QString> lookupIsbn(const Book& book);
};

} // namespace shelvara
