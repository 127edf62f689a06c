#include "kit/services/HapticFeedbackService.h"

#include "platform/core/Localized.h"

namespace shelvara {

HapticFeedbackService::HapticFeedbackService(bool isEnabled, NoticePresenter noticePresenter)
    : m_isEnabled(isEnabled), m_noticePresenter(std::move(noticePresenter)) {}

void HapticFeedbackService::feedback(const platform::Result<bool>& result) {
    const bool succeeded = result.has_value() && *result;
    if (m_isEnabled) {
        const int generator = makeGenerator();
        m_events.append({succeeded ? FeedbackEvent::Kind::success : FeedbackEvent::Kind::error, generator});
    }
    if (!succeeded && m_noticePresenter) {
        const QString detail = result.has_value() ? QString() : result.error().message();
        m_noticePresenter(platform::Localized::string(QStringLiteral("FeedbackFailureNotice")), detail);
    }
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
    if (m_selectionFeedbackGenerator)
        m_events.append({FeedbackEvent::Kind::selectionChanged, *m_selectionFeedbackGenerator});
    m_selectionFeedbackGenerator.reset();
}

} // namespace shelvara
