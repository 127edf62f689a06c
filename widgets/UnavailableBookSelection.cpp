/*
 * Answers each request during the call itself with a fixed refusal, without looking at the
 * selection it is given.
 */
#include "widgets/UnavailableBookSelection.h"

namespace shelvara {

void UnavailableBookSelection::resolveBook(const BookSelectionIntent&, BookResolution completion) {
    completion(INBookIdentifierResolutionResult::unsupported());
}

void UnavailableBookSelection::provideBookOptionsCollection(const BookSelectionIntent&,
                                                            BookOptionsCollection completion) {
    // The error given at construction is passed on each time the choices are asked for.
    completion(platform::fail(m_reason));
}

void UnavailableBookSelection::handle(const BookSelectionIntent&, Completion completion) {
    completion(BookSelectionIntentResponse(IntentResponseCode::failure));
}

} // namespace shelvara
