#pragma once
// Finds the Google Books volume of an ISBN from the book's web page: downloads the page for the ISBN and
// takes the volume id of the first front-cover picture on it, read with an HTML parser. Downloads are
// bounded: a few at a time (the others wait their turn), a stall timeout and an overall deadline, and a
// cap on the page size. Nothing is ever loaded on behalf of the page itself.

#include "kit/transfer/CoverLookupLimits.h"
#include "kit/transfer/CoverLookupSettings.h"
#include "platform/net/UrlSession.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace shelvara {

class CoverLookup : public std::enable_shared_from_this<CoverLookup> {
public:
    // The volume id, or nothing when the page could not be had or shows no front cover.
    using Completion = std::function<void(std::optional<QString> volumeId)>;

    // How a lookup ended, for a caller that must tell a site that answers from one that cannot be
    // reached or turns requests away.
    struct Answer {
        enum class Kind {
            // The page was had: volumeId holds its front cover's volume id, or nothing when it shows none
            // (a page not found counts here too: the site knows no such book).
            answered,
            // The site answered with a status other than success or not found (too many requests, a
            // server error, access refused).
            refused,
            // No answer came: the connection failed, stalled or passed the deadline, or the lookup was
            // cancelled.
            unreachable,
        };
        Kind kind = Kind::answered;
        std::optional<QString> volumeId;
    };
    using AnswerCompletion = std::function<void(Answer)>;

    using Limits = CoverLookupLimits;

    CoverLookup(std::shared_ptr<platform::UrlSession> session, CoverLookupSettings settings,
                Limits limits = Limits());

    const CoverLookupSettings& settings() const { return m_settings; }
    const Limits& limits() const { return m_limits; }

    // The web page of the ISBN: the web address's "/books" with the query "vid=ISBN" and the ISBN.
    // Nothing for an empty ISBN.
    std::optional<QUrl> pageUrl(const QString& isbn) const;
    // Looks the ISBN up. The completion runs exactly once, on a background thread (at once, on the
    // calling thread, when there is no page to ask).
    void lookup(const QString& isbn, Completion completion);
    // The same with how the lookup ended. An ISBN without a page to ask is answered with no volume id.
    void lookupWithAnswer(const QString& isbn, AnswerCompletion completion);
    // Ends every lookup for good (the program ends): the downloads under way stop and are answered
    // unreachable, as are, at once and on the calling thread, the lookups waiting for a download and any
    // asked for later. The downloads' completions hold the lookup weakly: they never end it.
    void cancel();

    // The volume id of the first "img" element, in document order, whose "src" (resolved against the
    // page's address) is a cover of the content host: path "/books/content", the marker "frontcover"
    // and a well-formed "id" query item. Elements that are not such a cover are passed over.
    static std::optional<QString> volumeId(const QByteArray& page, const QUrl& pageUrl,
                                           const QUrl& contentAddress);

private:
    struct Pending {
        QUrl url;
        AnswerCompletion completion;
    };

    void start(Pending pending);
    void finished();

    std::shared_ptr<platform::UrlSession> m_session;
    CoverLookupSettings m_settings;
    Limits m_limits;
    std::mutex m_mutex;
    int m_running = 0;
    std::deque<Pending> m_waiting;
    // The downloads started, for cancel(); those that ended are let go as new ones start.
    std::vector<std::weak_ptr<platform::UrlSessionDataTask>> m_downloads;
    bool m_cancelled = false;
};

} // namespace shelvara
