/*
 * Checks how contacts are searched, ordered and listed. The first two tests call FilterService on
 * lists in memory; the last adds a contact through LendService and reads all contacts back from a
 * store. Results are compared as lists of identifiers, so both the choice of contacts and their
 * order are tested.
 */
#include "kit/services/FilterService.h"
#include "kit/services/LendService.h"

#include "Printers.h"
#include "ServicesStore.h"

#include <gtest/gtest.h>

using namespace shelvara;
using namespace servicestest;

namespace {

QStringList idsOf(const QList<Contact>& contacts) {
    QStringList ids;
    for (const Contact& contact : contacts)
        ids.append(contact.id());
    return ids;
}

// An absent name is not the same value as an empty one, so the optional is passed on as it is. The
// lent count is the first key of the contact order.
Contact person(const char* id, std::optional<QString> name, std::optional<QString> surname = std::nullopt,
               qint64 lent = 0) {
    return Contact(QString::fromUtf8(id), std::move(name), std::move(surname), lent);
}

} // namespace

TEST(FilterServiceContacts, SearchByNameOrSurname) {
    const QList<Contact> contacts{
        person("1", u"Anna"_qs, u"Rossi"_qs), person("2", u"Marco"_qs, u"Giovanni"_qs),
        person("3", std::nullopt, u"Bianchi"_qs), person("4", u"Zo\u00eb"_qs), person("5", std::nullopt)};
    const FilterService service;
    struct Case {
        std::optional<QString> search;
        QStringList expected;
    };
    // An absent and an empty search both keep the whole list. "ANN" matches the start of Anna and
    // the middle of Giovanni, so case and position do not matter.
    const Case cases[] = {
        {std::nullopt, {"1", "2", "3", "4", "5"}},
        {u""_qs, {"1", "2", "3", "4", "5"}},
        {u"ANN"_qs, {"1", "2"}}, // a name and a surname, in input order
        {u" ann"_qs, {}},        // not trimmed
        {u"bian"_qs, {"3"}},
        {u"zoe"_qs, {}}, // diacritics are significant
        {u"zo\u00cb"_qs, {"4"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(service.filter(contacts, c.search)), c.expected)
            << (c.search ? c.search->toStdString() : "<absent>");
}

TEST(FilterServiceContacts, OrderByLentBooksThenName) {
    const FilterService service;
    struct Case {
        const char* name;
        QList<Contact> input;
        QStringList expected;
    };
    // With equal counts the lower-cased names decide: anna comes before Carla, although by
    // character code "C" is lower than "a". Absent names sort before Alba and keep their input
    // order.
    const Case cases[] = {
        {"more lent books first",
         {person("a", u"Carla"_qs, {}, 1), person("b", u"Zed"_qs, {}, 3), person("c", u"anna"_qs, {}, 1)},
         {"b", "c", "a"}},
        {"digit runs by value", {person("a", u"Name 10"_qs), person("b", u"Name 2"_qs)}, {"b", "a"}},
        {"names lower-cased", {person("a", u"Bruno"_qs), person("b", u"alba"_qs)}, {"b", "a"}},
        {"equal names keep their order",
         {person("a", u"Eva"_qs, u"X"_qs), person("b", u"eva"_qs, u"Y"_qs)},
         {"a", "b"}},
        {"an absent name counts as empty",
         {person("a", u"Bruno"_qs), person("b", std::nullopt), person("c", u"Alba"_qs),
          person("d", std::nullopt)},
         {"b", "d", "c", "a"}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(idsOf(service.sort(c.input)), c.expected) << c.name;
}

TEST(LendService, ListsStoredContactsByNameAndAddsOne) {
    const ServicesStore store = ServicesStore::open();
    store.write([](RecordWriter& w) {
        // Written before Anna, so the expected list cannot come from insertion order.
        auto marco = w.contact(u"C2"_qs, u"Marco"_qs, u"Verdi"_qs);
        w.contact(u"C1"_qs, u"Anna"_qs, u"Rossi"_qs);
        w.book(u"B1"_qs, u"Lent"_qs)->addLoanedListObject(marco);
        w.book(u"B2"_qs, u"Also lent"_qs)->addLoanedListObject(marco);
    });
    LendService service(store.contacts);

    // Waits for the answer before listing, so the new contact is already stored when the list is
    // read.
    const auto added = await<bool>([&](auto completion) {
        service.add(Contact(u"C3"_qs, u"Beatrice"_qs, std::nullopt, 0), completion);
    });
    ASSERT_TRUE(added.has_value()) << added.error().description().toStdString();

    const auto contacts = await<QList<Contact>>([&](auto completion) { service.getAllContacts(completion); });
    ASSERT_TRUE(contacts.has_value()) << contacts.error().description().toStdString();
    // Marco comes last despite his two lent books: this listing goes by name, unlike the order
    // tested above.
    EXPECT_EQ(idsOf(*contacts), (QStringList{"C1", "C3", "C2"}));
    EXPECT_EQ(contacts->last().associatedBooksCount(), 2);
    EXPECT_EQ(contacts->first().surname(), u"Rossi"_qs);
}
