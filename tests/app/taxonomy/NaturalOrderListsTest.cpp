/*
 * Writes the same names to the store as tags, series, categories and authors, lets the four list
 * presenters load them, and expects each fake view to show one and the same order. Each case
 * builds its own fixture, so the rows of one case don't show up in the next. The views fill
 * asynchronously, so the order is compared after the four of them have recorded a reload.
 */
#include "TaxonomyFixture.h"

#include "app/taxonomy/AuthorListPresenter.h"
#include "app/taxonomy/CategoryListPresenter.h"
#include "app/taxonomy/SeriesListPresenter.h"
#include "app/taxonomy/TagListPresenter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace taxonomytest;

// Every list of this area shows its names in the one natural order: lower-cased, digit runs by value, no
// locale, names equal but for case in the order the store gave them.
TEST(NaturalOrderLists, EveryListSortsTheSameTableOfNames) {
    struct Case {
        QStringList stored;
        QStringList shown;
    };
    // In the second case 3 and 003 have equal value, so "vol 003a" follows "Vol 3" by its extra
    // letter, and "Vol 100" comes last although plain text order would put it before "Vol 20". In
    // the third, a locale would sort É near e; by code point it follows z.
    const Case cases[] = {
        {{u"Tag 10"_qs, u"tag 9"_qs, u"Alpha"_qs}, {u"Alpha"_qs, u"tag 9"_qs, u"Tag 10"_qs}},
        {{u"Vol 100"_qs, u"Vol 20"_qs, u"Vol 3"_qs, u"vol 003a"_qs},
         {u"Vol 3"_qs, u"vol 003a"_qs, u"Vol 20"_qs, u"Vol 100"_qs}},
        {{u"\u00c9t\u00e9"_qs, u"Zoo"_qs, u"abc"_qs}, {u"abc"_qs, u"Zoo"_qs, u"\u00c9t\u00e9"_qs}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.stored.join(u", ").toStdString());
        PresenterFixture fixture;
        Records records;
        int index = 0;
        for (const QString& name : test.stored) {
            // Ids count up from 1 in stored order, and one id serves the four kinds.
            const QString id = QString::number(++index);
            records.tags.push_back(Tag(id, name, 0));
            records.series.push_back(Series(id, name));
            records.categories.push_back(Category(id, name));
            // Without a first name the shown name is the last name alone, so it can equal the
            // other lists' names.
            records.authors.push_back(Author(id, std::nullopt, name));
        }
        fixture.store.write(records);

        auto tagView = std::make_shared<FakeTagListView>();
        auto tags = std::make_shared<TagListPresenter>(QList<Tag>(), false, fixture.store.tagRepository(),
                                                       fixture.feedback, fixture.role);
        tags->attach(tagView);
        auto seriesView = std::make_shared<FakeInsertListView>();
        auto series = std::make_shared<SeriesListPresenter>(
            std::nullopt, false, fixture.store.seriesRepository(), fixture.feedback, fixture.role);
        series->attach(seriesView);
        auto categoryView = std::make_shared<FakeInsertListView>();
        auto categories = std::make_shared<CategoryListPresenter>(
            QList<Category>(), false, fixture.store.categoryRepository(), fixture.store.bookRepository(),
            fixture.feedback, fixture.role);
        categories->attach(categoryView);
        auto authorView = std::make_shared<FakeAuthorListView>();
        auto authors = std::make_shared<AuthorListPresenter>(
            QList<Author>(), false, fixture.store.authorRepository(), fixture.store.bookRepository(),
            fixture.feedback, fixture.role);
        authors->attach(authorView);
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return !tagView->reloads.empty() && !seriesView->reloads.empty() &&
                   !categoryView->reloads.empty() && !authorView->reloads.empty();
        }));
        EXPECT_EQ(names(tagView->shown()), test.shown);
        EXPECT_EQ(names(seriesView->shown()), test.shown);
        EXPECT_EQ(names(categoryView->shown()), test.shown);
        EXPECT_EQ(names(authorView->shown()), test.shown);
    }
}
