#pragma once
// The about screen: the application's name over a short message, and the link buttons to the community
// page, the web site, the Twitter page and the Facebook page. A link the program has no address for is
// not shown.

#include "app/settings/InfoPresenterProtocol.h"
#include "app/settings/InfoViewProtocol.h"
#include "platform/ui/ViewController.h"

#include <memory>

class QLabel;

namespace shelvara {

class LinkButton;

class InfoViewController : public platform::ViewController, public InfoViewProtocol {
    Q_OBJECT
public:
    struct Links {
        bool reddit = true;
        bool website = true;
        bool twitter = true;
        bool facebook = true;
    };

    std::shared_ptr<InfoPresenterProtocol> presenter;

    // Which buttons show; set before the view loads or later.
    void setLinks(Links links);

    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* textLabel() const { return m_textLabel; }
    LinkButton* redditButton() const { return m_redditButton; }
    LinkButton* websiteButton() const { return m_websiteButton; }
    LinkButton* twitterButton() const { return m_twitterButton; }
    LinkButton* facebookButton() const { return m_facebookButton; }

    void tearDown() override;

protected:
    QWidget* loadView() override;
    void viewDidLoad() override;

private:
    void applyLinks();

    Links m_links;
    QLabel* m_nameLabel = nullptr;
    QLabel* m_textLabel = nullptr;
    LinkButton* m_redditButton = nullptr;
    LinkButton* m_websiteButton = nullptr;
    LinkButton* m_twitterButton = nullptr;
    LinkButton* m_facebookButton = nullptr;
};

} // namespace shelvara
