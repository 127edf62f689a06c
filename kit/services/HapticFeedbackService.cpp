/*
 * Records feedback signals as events and passes failures on to a notice presenter. feedback()
 * leaves the signal to feedbackToldByScreen(), which obeys the enabled flag, and then shows the
 * notice regardless of that flag. A press spans two calls that share one stored generator.
 */
#include "kit/services/HapticFeedbackService.h"

#include "platform/core/Localized.h"

namespace shelvara {

HapticFeedbackService::HapticFeedbackService(bool isEnabled, NoticePresenter noticePresenter)
    : m_isEnabled(isEnabled), m_noticePresenter(std::move(noticePresenter)) {}

void HapticFeedbackService::feedback(const platform::Result<bool>& result) {
    feedbackToldByScreen(result);
    const bool succeeded = result.has_value() && *result;
    if (!succeeded && m_noticePresenter) {
        // success(false) is a failure without an error, so error() is read only when there is no
        // value.
        const QString detail = result.has_value() ? QString() : result.error().message();
        m_noticePresenter(platform::Localized::string(QStringLiteral("FeedbackFailureNotice")), detail);
    }
}

void HapticFeedbackService::feedbackToldByScreen(const platform::Result<bool>& result) {
    if (!m_isEnabled)
        return;
    const bool succeeded = result.has_value() && *result;
    m_events.append({succeeded ? FeedbackEvent::Kind::success : FeedbackEvent::Kind::error, makeGenerator()});
}

void HapticFeedbackService::feedbackOnTap() {
    if (!m_isEnabled)
        return;
    m_events.append({FeedbackEvent::Kind::selectionChanged, makeGenerator()});
}

void HapticFeedbackService::feedbackOnBeginPress() {
    if (!m_isEnabled)
        return;
    m_selectionFeedbackGenerator = makeGenerator();
    m_events.append({FeedbackEvent::Kind::selectionChanged, *m_selectionFeedbackGenerator});
}

void HapticFeedbackService::feedbackOnEndPress() {
    // Reuses the generator of the begin call: if that was number 3, both events carry 3, even when
    // feedback was disabled in between.
    if (m_selectionFeedbackGenerator)
        m_events.append({FeedbackEvent::Kind::selectionChanged, *m_selectionFeedbackGenerator});
    m_selectionFeedbackGenerator.reset();
}

} // namespace shelvara
