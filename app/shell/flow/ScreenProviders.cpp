/*
 * Holds the functions that open the program's screens and flows, and fills the gaps with
 * placeholders. install() completes the given set and puts it in one program-wide object, which
 * installed() hands out by reference. Top-level areas and book lists fall back to a placeholder
 * screen, inner flows to a logged message and a null result, and opening a book to a lookup that
 * only logs what it found. Callers of an installed set therefore need not check for an empty
 * function, but must expect null from an inner flow.
 */
#include "app/shell/flow/ScreenProviders.h"

#include "app/shell/flow/PlaceholderCoordinator.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "kit/model/BookLink.h"
#include "kit/persistence/LocalBookRepository.h"
#include "kit/remote/LocalBookRepositoryLookup.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QDebug>

namespace shelvara {

namespace {

// The pointers are captured as they are, without a copy of the text, so the arguments must outlive
// the returned function; string literals do.
ScreenProviders::TopLevel placeholderTopLevel(const char* titleKey, const char* symbol,
                                              const char* selected) {
    return [titleKey, symbol, selected](ScreenProviders::Navigation navigation, ScreenProviders::Factory,
                                        const AppLinks&) -> std::shared_ptr<Coordinator> {
        // The title is localised when the flow is made, not when the provider is. The closing
        // false means no close button, as these are top-level areas.
        return std::make_shared<PlaceholderCoordinator>(
            std::move(navigation), platform::Localized::string(QLatin1String(titleKey)),
            QLatin1String(symbol), QLatin1String(selected), false);
    };
}

// Tags and series carry a name of their own, shown as it is; the fixed lists take a localised
// title.
QString listTitle(const BookListType& listType) {
    switch (listType.kind()) {
    case BookListType::Kind::tag:
    case BookListType::Kind::series:
        return listType.name();
    case BookListType::Kind::library:
        return platform::Localized::string(QStringLiteral("Library"));
    case BookListType::Kind::wishlist:
        return platform::Localized::string(QStringLiteral("Wishlist"));
    case BookListType::Kind::toRead:
        return platform::Localized::string(QStringLiteral("to-read"));
    case BookListType::Kind::reading:
        return platform::Localized::string(QStringLiteral("reading"));
    case BookListType::Kind::read:
        return platform::Localized::string(QStringLiteral("read"));
    }
    // Reached only by a kind outside the enumerators, which gets an empty title.
    return {};
}

QString listSymbol(const BookListType& listType) {
    switch (listType.kind()) {
    case BookListType::Kind::tag:
        return QStringLiteral("tag");
    case BookListType::Kind::series:
        return QStringLiteral("rectangle.on.rectangle.angled");
    case BookListType::Kind::wishlist:
        return QStringLiteral("bookmark");
    case BookListType::Kind::toRead:
        return QStringLiteral("circle");
    case BookListType::Kind::reading:
        return QStringLiteral("eyeglasses");
    case BookListType::Kind::read:
        return QStringLiteral("checkmark.circle.fill");
    // The library shares the fallback below, so a kind outside the enumerators also shows the
    // plain book symbol.
    case BookListType::Kind::library:
        break;
    }
    return QStringLiteral("book");
}

// An inner flow whose area the program did not install: nothing opens, and the log says which.
auto opensNothing(const char* flow) {
    // The generic parameter pack accepts whatever arguments a provider is called with, and nullptr
    // converts to an empty pointer of the type it returns, so one lambda serves providers with
    // different signatures. It keeps only the pointer to the name, which must be a literal or live
    // as long.
    return [flow](auto&&...) -> std::nullptr_t {
        qWarning().noquote() << "Shelvara: no" << flow << "installed; nothing opens";
        return nullptr;
    };
}

// Built on first use and filled with placeholders from the start, so installed() gives a usable
// set even before install() has run.
ScreenProviders& installedProviders() {
    static ScreenProviders providers = ScreenProviders::placeholders();
    return providers;
}

} // namespace

ScreenProviders ScreenProviders::placeholders() {
    ScreenProviders providers;
    providers.library = placeholderTopLevel("Library", "book", "book.fill");
    providers.wishlist = placeholderTopLevel("Wishlist", "bookmark", "bookmark.fill");
    providers.statistics = placeholderTopLevel("Statistics", "chart.bar", "chart.bar.fill");
    providers.quotes = placeholderTopLevel("Quotes", "quote.bubble", "quote.bubble.fill");
    // Settings has its own lambda because, unlike the four areas above, its caller decides whether
    // a close button shows.
    providers.settings = [](Navigation navigation, Factory, bool showDismiss,
                            const AppLinks&) -> std::shared_ptr<Coordinator> {
        return std::make_shared<PlaceholderCoordinator>(
            std::move(navigation), platform::Localized::string(QStringLiteral("Settings")),
            QStringLiteral("gear"), QStringLiteral("gear"), showDismiss);
    };
    providers.bookList = [](bool showDismiss, const BookListType& listType, const AppLinks&, Factory,
                            Navigation navigation) -> std::shared_ptr<Coordinator> {
        // Lists have no separate symbol for the selected state, so the same one is passed twice: a
        // wishlist gets "bookmark" for both.
        const QString symbol = listSymbol(listType);
        return std::make_shared<PlaceholderCoordinator>(std::move(navigation), listTitle(listType), symbol,
                                                        symbol, showDismiss);
    };
    // Shows no screen: the book is looked up and the outcome goes to the log functions. The
    // coordinator argument is ignored.
    providers.openBook = [](const std::shared_ptr<Coordinator>&, const Factory& factory,
                            const QString& identifier) { logBookLookup(factory, identifier); };
    providers.details = opensNothing("book details");
    providers.bookForm = opensNothing("book form");
    providers.search = opensNothing("search");
    providers.scan = opensNothing("barcode scanner");
    providers.sort = opensNothing("sort flow");
    providers.filter = opensNothing("filter flow");
    providers.tagPicker = opensNothing("tag picker");
    providers.seriesPicker = opensNothing("series picker");
    providers.authorPicker = opensNothing("author picker");
    providers.categoryPicker = opensNothing("category picker");
    providers.quoteEditor = opensNothing("quote editor");
    providers.contactPicker = opensNothing("contact picker");
    providers.textRecognition = opensNothing("text recognition");
    providers.coverEditor = opensNothing("cover editor");
    providers.onboarding = opensNothing("welcome sheet");
    providers.lending = opensNothing("lending flow");
    providers.manager = opensNothing("manager");
    return providers;
}

// Works on a copy, so the set it is called on keeps its gaps. Only empty members are replaced: a
// set with just `library` filled keeps that one and gets placeholders for the rest.
ScreenProviders ScreenProviders::completed() const {
    const ScreenProviders fallback = placeholders();
    ScreenProviders result = *this;
    // Takes a pointer to a member and is generic because the members have different function
    // types. An empty std::function tests as false, which is what marks a gap.
    const auto complete = [&](auto member) {
        if (!(result.*member))
            result.*member = fallback.*member;
    };
    // The members are listed by hand. A provider added to the struct needs a line here and one in
    // placeholders(), or it can stay empty after install() and calling it would throw
    // std::bad_function_call.
    complete(&ScreenProviders::library);
    complete(&ScreenProviders::wishlist);
    complete(&ScreenProviders::statistics);
    complete(&ScreenProviders::quotes);
    complete(&ScreenProviders::settings);
    complete(&ScreenProviders::bookList);
    complete(&ScreenProviders::openBook);
    complete(&ScreenProviders::details);
    complete(&ScreenProviders::bookForm);
    complete(&ScreenProviders::search);
    complete(&ScreenProviders::scan);
    complete(&ScreenProviders::sort);
    complete(&ScreenProviders::filter);
    complete(&ScreenProviders::tagPicker);
    complete(&ScreenProviders::seriesPicker);
    complete(&ScreenProviders::authorPicker);
    complete(&ScreenProviders::categoryPicker);
    complete(&ScreenProviders::quoteEditor);
    complete(&ScreenProviders::contactPicker);
    complete(&ScreenProviders::textRecognition);
    complete(&ScreenProviders::coverEditor);
    complete(&ScreenProviders::onboarding);
    complete(&ScreenProviders::lending);
    complete(&ScreenProviders::manager);
    return result;
}

// The reference is to the one shared object, so a caller that keeps it sees the set of a later
// install(), while a copy does not.
const ScreenProviders& ScreenProviders::installed() {
    return installedProviders();
}

// Replaces the whole set and does not merge with the previous one: a member left empty here goes
// back to its placeholder even if an earlier call had filled it.
void ScreenProviders::install(const ScreenProviders& providers) {
    installedProviders() = providers.completed();
}

void ScreenProviders::logBookLookup(const Factory& repositoryFactory, const QString& identifier) {
    // Without a factory, or without a repository from it below, the lookup ends silently and
    // nothing is logged for the link.
    if (!repositoryFactory)
        return;
    auto repository = repositoryFactory->localBookRepository();
    if (!repository)
        return;
    // Asks for the one identifier and takes the answer in a callback, so this function may return
    // before the outcome is known.
    repository->fetch(
        LocalBookRepositoryLookup::request({identifier}).page(1),
        [identifier](platform::Result<QList<Book>> result) {
            // The report is made on the main queue, whichever thread the answer came on. The
            // identifier and result are captured by value because the callback's own variables are
            // gone by then.
            platform::DispatchQueue::main().async([identifier, result = std::move(result)] {
                // The failure test must come first, since the result holds a list only on success.
                // An empty list means the book was not found; otherwise the first book is logged,
                // with "(untitled)" when it has no title.
                if (!result)
                    BookLink::reportLookupFailure(identifier, result.error().description());
                else if (result->isEmpty())
                    BookLink::reportNotFound(identifier);
                else
                    qInfo().noquote() << "Book link: found" << result->first().id << "titled"
                                      << result->first().title.value_or(QStringLiteral("(untitled)"));
            });
        });
}

} // namespace shelvara
