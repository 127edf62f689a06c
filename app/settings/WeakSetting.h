/*
 * Relays navigation, mail, link and export requests from presenters to the object behind the
 * Setting role. Calls without a result go through forward(); those that report success go through
 * forwardOr(), which also takes a fallback answer. No state is added to that of the base class, so
 * the overrides must simply keep the argument order of Setting.
 */
#pragma once
// The Setting role as presenters hold it: a weak forwarder to the coordinator (see WeakRole).

#include "app/settings/Setting.h"
#include "app/shell/flow/WeakRole.h"

namespace shelvara {

class WeakSetting : public WeakRole<Setting> {
public:
    using WeakRole::WeakRole;

    void showAbout() override { forward(&Setting::showAbout); }
    void showIconSelection() override { forward(&Setting::showIconSelection); }
    void showTags(bool selectable) override { forward(&Setting::showTags, selectable); }
    void showSeries(bool selectable) override { forward(&Setting::showSeries, selectable); }
    void showAuthors(bool selectable) override { forward(&Setting::showAuthors, selectable); }
    void showCategories(bool selectable) override { forward(&Setting::showCategories, selectable); }
    void showImport() override { forward(&Setting::showImport); }
    void showLending() override { forward(&Setting::showLending); }
    bool sendMail(const QString& subject, const QString& recipient) override {
        // bool{} is false, so the fallback reads as a mail that was not sent.
        return forwardOr(bool{}, &Setting::sendMail, subject, recipient);
    }
    bool sendGmail(const QString& subject, const QString& recipient) override {
        return forwardOr(bool{}, &Setting::sendGmail, subject, recipient);
    }
    bool sendSpark(const QString& subject, const QString& recipient) override {
        return forwardOr(bool{}, &Setting::sendSpark, subject, recipient);
    }
    void openReddit() override { forward(&Setting::openReddit); }
    void openTwitter() override { forward(&Setting::openTwitter); }
    void openFacebook() override { forward(&Setting::openFacebook); }
    void openWebsite() override { forward(&Setting::openWebsite); }
    void presentExportPicker(const QUrl& url, ExportCompletion completion) override {
        // The completion is not run here; it is handed on with the URL and left to whoever
        // receives the call.
        forward(&Setting::presentExportPicker, url, completion);
    }
    void closeSettings() override { forward(&Setting::closeSettings); }
};

} // namespace shelvara
