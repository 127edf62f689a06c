/*
 * Shows the application's name, a message and up to four link buttons, and passes each tap to the
 * presenter. loadView makes the widgets and viewDidLoad fills in the texts, connects the taps and
 * attaches the screen to the presenter last, when everything is ready. Which buttons show is kept
 * in m_links, so the choice can be made before the widgets exist and is applied once they do.
 */
#include "app/settings/InfoViewController.h"

#include "app/settings/AppInfo.h"
#include "app/settings/SettingsStyle.h"
#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/flow/NavigationHelpers.h"
#include "app/shell/flow/Storyboarded.h"
#include "platform/core/Localized.h"
#include "platform/ui/NavigationController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(InfoViewController, AppStoryboard::settings)

QWidget* InfoViewController::loadView() {
    auto* view = makeGroupedBackgroundView();
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);
    m_nameLabel = new QLabel(view);
    m_nameLabel->setObjectName(QStringLiteral("nameLabel"));
    // Plain text stops Qt from guessing the format, so a name with something like <b> in it would
    // appear as written.
    m_nameLabel->setTextFormat(Qt::PlainText);
    m_nameLabel->setFont(ScaledFont::system(26, QFont::Bold));
    layout->addWidget(m_nameLabel);
    m_textLabel = new QLabel(view);
    m_textLabel->setObjectName(QStringLiteral("textLabel"));
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setWordWrap(true);
    m_textLabel->setFont(ScaledFont::system(18));
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_textLabel);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(24);
    // The button is taken as a reference to the member pointer, so the call fills in the member
    // itself; a plain pointer parameter would leave it null.
    auto addButton = [&](LinkButton*& button, const char* name) {
        button = new LinkButton(view);
        button->setObjectName(QLatin1String(name));
        buttons->addWidget(button);
    };
    addButton(m_redditButton, "redditButton");
    addButton(m_websiteButton, "websiteButton");
    addButton(m_twitterButton, "twitterButton");
    addButton(m_facebookButton, "facebookButton");
    // The stretch takes the spare width and keeps the buttons together. A hidden button takes no
    // room in a Qt layout, so a missing link leaves no gap.
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);
    return view;
}

void InfoViewController::viewDidLoad() {
    setLeftTitle(navigationItem(), std::nullopt);
    setLeftTitle(navigationItem(), platform::Localized::string(QStringLiteral("About")));
    if (auto navigation = navigationController())
        configureNavigationBar(*navigation, settingsGroupedBackground());

    const QString name = AppInfo::current().name;
    m_nameLabel->setText(name);
    // arg replaces the lowest-numbered place marker, so each translation of the message has to
    // carry one, such as %1, for the name to appear.
    m_textLabel->setText(platform::Localized::string(QStringLiteral("InfoMessage1")).arg(name));

    m_redditButton->setTitle(platform::Localized::string(QStringLiteral("Reddit")));
    m_websiteButton->setTitle(platform::Localized::string(QStringLiteral("Website")));
    m_twitterButton->setTitle(platform::Localized::string(QStringLiteral("Twitter")));
    m_facebookButton->setTitle(platform::Localized::string(QStringLiteral("Facebook")));
    // Ties a button to a presenter method given as a member pointer. The presenter is looked up at
    // the time of the tap, not when connecting, so one set later is used and a tap after tearDown
    // does nothing. With this as the context object, Qt drops the connection when the screen is
    // destroyed.
    const auto connectTap = [this](LinkButton* button, void (InfoPresenterProtocol::*tap)()) {
        connect(button, &QPushButton::clicked, this, [this, tap] {
            if (presenter)
                (presenter.get()->*tap)();
        });
    };
    connectTap(m_redditButton, &InfoPresenterProtocol::redditDidTap);
    connectTap(m_websiteButton, &InfoPresenterProtocol::websiteDidTap);
    connectTap(m_twitterButton, &InfoPresenterProtocol::twitterDidTap);
    connectTap(m_facebookButton, &InfoPresenterProtocol::facebookDidTap);
    applyLinks();

    if (presenter)
        if (auto self = std::dynamic_pointer_cast<InfoViewProtocol>(shared_from_this()))
            presenter->attach(self);
}

void InfoViewController::setLinks(Links links) {
    m_links = links;
    // Before loading, the button pointers are still null, so the flags are only stored;
    // viewDidLoad applies them. With twitter set to false early, that button is hidden as the view
    // loads.
    if (isViewLoaded())
        applyLinks();
}

void InfoViewController::applyLinks() {
    m_redditButton->setVisible(m_links.reddit);
    m_websiteButton->setVisible(m_links.website);
    m_twitterButton->setVisible(m_links.twitter);
    m_facebookButton->setVisible(m_links.facebook);
}

void InfoViewController::tearDown() {
    // The presenter lets go of the view before the screen lets go of the presenter, which may live
    // on if something else shares it.
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

} // namespace shelvara
