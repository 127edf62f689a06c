#pragma once
// The repository of the people books are lent to (CDContact), with the number of books lent to each; a write
// reuses the contact with the same identifier. Duplicate records met by a fetch are merged into the last one.
// Removing a contact ends its loans and never removes a book.

#include "kit/persistence/CDContact.h"
#include "kit/persistence/CoreDataRecordRepository.h"
#include "kit/persistence/LocalContactRepository.h"

namespace shelvara {

enum class CoreDataContactRepositoryError { entityDescriptionInstantiation, notFound, selfNotFound };

class CoreDataContactRepository : public CoreDataRecordRepository<LocalContactRepository, Contact, CDContact,
                                                                  CoreDataContactRepositoryError> {
public:
    using Base =
        CoreDataRecordRepository<LocalContactRepository, Contact, CDContact, CoreDataContactRepositoryError>;
    using Base::Base;

protected:
    platform::Predicate searchPredicate(const Contact& value) const override;
    void write(CDContact& record, const Contact& value) const override;
    Contact read(CDContact& record) const override;
    QString idOf(const Contact& value) const override { return value.id(); }
    QStringList mergeKey(CDContact& record) const override;
    void relink(CDBook& book, const Records& removed,
                const std::shared_ptr<CDContact>& survivor) const override;
    // The books lent to a removed contact are lent to no one: their loan dates are cleared with the link.
    void willRemove(CDContact& record) const override;
};

} // namespace shelvara
