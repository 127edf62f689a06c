#pragma once
// Makes the affiliate link that looks a book up in the reader's regional Amazon store.

#include <QString>
#include <QUrl>
#include <optional>

namespace shelvara {

class AmazonRepository {
public:
    virtual ~AmazonRepository() = default;
    // The link for the title and the (optional) author, or nullopt when no valid address results.
    virtual std::optional<QUrl> getAffiliateLink(const QString& title,
                                                 const std::optional<QString>& author) const = 0;
};

} // namespace shelvara
