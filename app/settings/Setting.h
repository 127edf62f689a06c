#pragma once
// The settings flow's role as its presenters see it: the screens it shows beside the settings list, the
// child flows it starts, the feedback mail, the outside links and the place an export is saved to.
// Called on the main thread only.

#include "platform/core/Error.h"

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace shelvara {

class Setting {
public:
    // The path the exported file was saved to, nothing when the user cancelled, or why saving failed.
    using ExportCompletion = std::function<void(platform::Result<std::optional<QString>>)>;

    virtual ~Setting() = default;

    virtual void showAbout() = 0;
    virtual void showIconSelection() = 0;
    virtual void showTags(bool selectable) = 0;
    virtual void showSeries(bool selectable) = 0;
    virtual void showAuthors(bool selectable) = 0;
    virtual void showCategories(bool selectable) = 0;
    virtual void showImport() = 0;
    virtual void showLending() = 0;
    // Each opens a new message to the recipient with the subject; false when it cannot be offered.
    virtual bool sendMail(const QString& subject, const QString& recipient) = 0;
    virtual bool sendGmail(const QString& subject, const QString& recipient) = 0;
    virtual bool sendSpark(const QString& subject, const QString& recipient) = 0;
    virtual void openReddit() = 0;
    virtual void openTwitter() = 0;
    virtual void openFacebook() = 0;
    virtual void openWebsite() = 0;
    // Lets the user choose where the exported file at the address goes, and copies it there.
    virtual void presentExportPicker(const QUrl& url, ExportCompletion completion) = 0;
    // The user closes the settings: the flow that opened them, while it lives, ends them. Settings shown
    // as a tab have no such flow and stay.
    virtual void closeSettings() = 0;
};

} // namespace shelvara
