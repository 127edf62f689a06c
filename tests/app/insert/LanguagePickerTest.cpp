#include "InsertFixture.h"
#include "app/insert/SelectBookLanguagePresenter.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace inserttest;

namespace {

struct LanguageDelegate : SelectBookLanguagePresenterDelegate {
    QStringList chosen;
    void didSelectLanguage(const Language& language) override { chosen << language.code(); }
};

// The current locale for the length of a test.
struct LocaleScope {
    explicit LocaleScope(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(QLocale::system()); }
};

} // namespace

TEST(SelectBookLanguagePresenter, OffersTheTwoLetterLanguagesTheReadersFirst) {
    LocaleScope english(QLocale(QLocale::English, QLocale::UnitedKingdom));
    auto coordinator = std::make_shared<FakeInserting>();
    auto presenter = std::make_shared<SelectBookLanguagePresenter>(coordinator);
    auto view = std::make_shared<FakeSelectableListView>();
    presenter->attach(view);
    EXPECT_EQ(view->title, platform::Localized::string(u"Language"_qs));
    EXPECT_TRUE(view->closeShown);

    // Every ISO 639-1 language the text services name, English first, never a three-letter code.
    const QStringList codes = view->codes();
    ASSERT_GT(codes.size(), 100);
    EXPECT_EQ(codes.front(), u"en"_qs);
    EXPECT_EQ(view->titles().front(), u"English"_qs);
    for (const QString& code : codes)
        EXPECT_EQ(code.size(), 2) << code.toStdString();
    EXPECT_EQ(codes.count(u"en"_qs), 1);
    // The rest by name.
    const QStringList titles = view->titles();
    EXPECT_LT(titles.indexOf(u"French"_qs), titles.indexOf(u"German"_qs));
    EXPECT_LT(titles.indexOf(u"Afrikaans"_qs), titles.indexOf(u"Zulu"_qs));

    // Search by part of the name, whatever the case; clearing brings the whole list back in order.
    presenter->search(u"GERM"_qs);
    EXPECT_EQ(view->titles(), QStringList{u"German"_qs});
    presenter->search(u"de"_qs); // a code matches only names that hold those letters
    EXPECT_FALSE(view->codes().contains(u"de"_qs));
    presenter->cancelSearch();
    EXPECT_EQ(view->codes(), codes);

    // No row is ticked; a tap hands the language to the form and closes the picker.
    auto delegate = std::make_shared<LanguageDelegate>();
    presenter->delegate = delegate;
    const auto rows = view->rows();
    const auto german = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.id == u"de"_qs; });
    ASSERT_NE(german, rows.end());
    EXPECT_FALSE(presenter->isSelected(*german));
    presenter->didSelect(*german);
    EXPECT_EQ(delegate->chosen, QStringList{u"de"_qs});
    EXPECT_EQ(coordinator->calls, QStringList{u"dismissPresented"_qs});
    // A row that carries no language is ignored; Close tells the form nothing.
    presenter->didSelect(SelectableItem{u"x"_qs, u"X"_qs, std::nullopt, std::nullopt, QString()});
    presenter->dismiss();
    EXPECT_EQ(delegate->chosen, QStringList{u"de"_qs});
    EXPECT_EQ(coordinator->calls, (QStringList{u"dismissPresented"_qs, u"dismissPresented"_qs}));
}

TEST(SelectBookLanguagePresenter, WithoutACurrentLanguageTheListIsInNameOrder) {
    const QHash<QString, QString> names{{u"en"_qs, u"English"_qs}, {u"de"_qs, u"German"_qs},
                                        {u"a1"_qs, u"Lang 10"_qs}, {u"a2"_qs, u"Lang 2"_qs}};
    auto presenter = std::make_shared<SelectBookLanguagePresenter>(
        std::make_shared<FakeInserting>(),
        LanguageList(QStringList{u"de"_qs, u"en"_qs, u"a1"_qs, u"a2"_qs, u"deu"_qs}, names, std::nullopt));
    auto view = std::make_shared<FakeSelectableListView>();
    presenter->attach(view);
    EXPECT_EQ(view->titles(), (QStringList{u"English"_qs, u"German"_qs, u"Lang 2"_qs, u"Lang 10"_qs}));
}
