/*
 * Implements the coordinator's interface by handing each call, as a member function pointer with
 * its arguments, to forward or forwardOr from WeakRole. A presenter can therefore own this object
 * through a shared pointer without keeping the coordinator itself alive. A pure virtual method
 * added to Inserting needs an override here too, or the class becomes abstract and the presenters
 * can no longer create it.
 */
#pragma once
// The Inserting role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/insert/Inserting.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

// Adds no fields of its own. The inherited constructor takes the weak pointer to the real
// coordinator.
class WeakInserting : public WeakRole<Inserting> {
public:
    using WeakRole::WeakRole;

    void showAuthorAdding(const QList<Author>& selectedAuthors,
                          const std::shared_ptr<AuthorAddingCoordinatorDelegate>& delegate) override {
        forward(&Inserting::showAuthorAdding, selectedAuthors, delegate);
    }
    void showCategoryAdding(const QList<Category>& selectedCategories,
                            const std::shared_ptr<CategoryAddingCoordinatorDelegate>& delegate) override {
        forward(&Inserting::showCategoryAdding, selectedCategories, delegate);
    }
    void showTagging(const QList<Tag>& selectedTags,
                     const std::shared_ptr<TaggingCoordinatorDelegate>& delegate) override {
        forward(&Inserting::showTagging, selectedTags, delegate);
    }
    // An empty optional is handed on as it is, here and for the quote and the image below; this
    // layer gives it no meaning.
    void showSeriesAdding(const std::optional<Series>& selectedSeries,
                          const std::shared_ptr<SeriesAddingCoordinatorDelegate>& delegate) override {
        forward(&Inserting::showSeriesAdding, selectedSeries, delegate);
    }
    void showQuote(const std::optional<Quote>& quote,
                   const std::shared_ptr<QuoteCoordinatorDelegate>& delegate) override {
        forward(&Inserting::showQuote, quote, delegate);
    }
    void showImageEditing(const std::optional<QImage>& image,
                          const std::shared_ptr<ImageEditingCoordinatorDelegate>& delegate) override {
        forward(&Inserting::showImageEditing, image, delegate);
    }
    void showTextRecognition(const std::shared_ptr<ImageRecognizingCoordinatorDelegate>& delegate) override {
        forward(&Inserting::showTextRecognition, delegate);
    }
    void showFillInfoList(const Book& book,
                          const std::shared_ptr<BookFillInfoListPresenterDelegate>& delegate) override {
        forward(&Inserting::showFillInfoList, book, delegate);
    }
    void
    showLanguageSelection(const std::shared_ptr<SelectBookLanguagePresenterDelegate>& delegate) override {
        forward(&Inserting::showLanguageSelection, delegate);
    }
    void finishImageEditing() override { forward(&Inserting::finishImageEditing); }
    void dismissPresented() override { forward(&Inserting::dismissPresented); }
    void didSave(const Book& book) override { forward(&Inserting::didSave, book); }
    // The one call here that returns a value, so it needs an answer for when there is no
    // coordinator to ask: false.
    bool didFindBookDeleted() override { return forwardOr(false, &Inserting::didFindBookDeleted); }
    void finish() override { forward(&Inserting::finish); }
};

} // namespace shelvara
