#pragma once
// Feedback on a desktop, which has no haptics: every signal a touch device would play is recorded as an
// event, and a failed operation also shows a short non-modal notice through a presenter that the
// application connects to a widget, so that a failure never passes for a success.

#include "kit/services/FeedbackService.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace shelvara {

// One signal played by a feedback generator: the kind, and which generator (numbered from 1 in the order
// the service made them) played it.
struct FeedbackEvent {
    enum class Kind { success, error, selectionChanged };
    Kind kind;
    int generator;

    bool operator==(const FeedbackEvent& other) const = default;
};

class HapticFeedbackService : public FeedbackService {
public:
    // Shows a failure to the user: a short text and, when the error carries one, a detail. Called on the
    // thread that reported the failure (screens report on the main thread).
    using NoticePresenter = std::function<void(const QString& text, const QString& detail)>;

    explicit HapticFeedbackService(bool isEnabled, NoticePresenter noticePresenter = {});

    bool isEnabled() const override { return m_isEnabled; }
    void setIsEnabled(bool enabled) override { m_isEnabled = enabled; }
    void setNoticePresenter(NoticePresenter presenter) { m_noticePresenter = std::move(presenter); }

    // While enabled: a new notification generator signals success or error. A failure shows the notice
    // whether or not haptics are enabled: on a desktop it is the only sign that something went wrong.
    void feedback(const platform::Result<bool>& result) override;
    // The same signals as feedback(); no notice.
    void feedbackToldByScreen(const platform::Result<bool>& result) override;
    // While enabled: a new selection generator ticks once and is not kept.
    void feedbackOnTap() override;
    // While enabled: a new selection generator replaces the stored one and ticks.
    void feedbackOnBeginPress() override;
    // Whatever isEnabled says: the stored generator, if any, ticks; then none is stored.
    void feedbackOnEndPress() override;

    // What was played so far, oldest first, and how many generators were made.
    const QList<FeedbackEvent>& events() const { return m_events; }
    int generatorsCreated() const { return m_generatorsCreated; }
    // The generator of the press in progress.
    std::optional<int> selectionFeedbackGenerator() const { return m_selectionFeedbackGenerator; }

private:
    int makeGenerator() { return ++m_generatorsCreated; }

    bool m_isEnabled;
    NoticePresenter m_noticePresenter;
    std::optional<int> m_selectionFeedbackGenerator;
    QList<FeedbackEvent> m_events;
    int m_generatorsCreated = 0;
};

} // namespace shelvara
