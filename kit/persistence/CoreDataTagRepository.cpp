#include "kit/persistence/CoreDataTagRepository.h"

#include "kit/model/Colors.h"
#include "kit/persistence/UIColorValueTransformer.h"

namespace shelvara {

using platform::Predicate;

platform::Predicate CoreDataTagRepository::searchPredicate(const Tag& value) const {
    return Predicate::equal(u"id"_qs, value.id());
}

void CoreDataTagRepository::write(CDTag& record, const Tag& value) const {
    record.setId(value.id());
    record.setName(value.name());
    record.setColor(value.color());
}

Tag CoreDataTagRepository::read(CDTag& record) const {
    return Tag(record.id(), record.name(), record.color().value_or(Colors::darkGreen()),
               record.bookListCount());
}

QStringList CoreDataTagRepository::mergeKey(CDTag& record) const {
    // The exact name and the exact colour (colour model and components, as colour equality has it); no colour
    // is a key of its own.
    const std::optional<QColor> color = record.color();
    const QString colorKey =
        color ? QString::fromLatin1(
                    UIColorValueTransformer().transformedValue(QVariant::fromValue(*color)).toBase64())
              : u"0"_qs;
    return {keyPart(record.name()), colorKey};
}

void CoreDataTagRepository::relink(CDBook& book, const Records& removed,
                                   const std::shared_ptr<CDTag>& survivor) const {
    book.removeTagList(removed);
    book.addTagListObject(survivor);
}

} // namespace shelvara
