/*
 * Runs the settings as a split view: the settings list sits in the primary column, and one detail
 * at a time sits in the secondary one. Each show method returns early if its detail is already
 * there, otherwise ends the running children and puts in either a plain screen or a child flow.
 * The kind of detail and its controller are recorded together and are the basis of that early
 * return. A placeholder fills the right column before the first choice and after a child ends by
 * itself.
 */
#include "app/settings/SettingCoordinator.h"

#include "app/settings/DefaultIconPresenter.h"
#include "app/settings/ExportFileSaver.h"
#include "app/settings/FeedbackMail.h"
#include "app/settings/ImportViewController.h"
#include "app/settings/ImportingCoordinator.h"
#include "app/settings/InfoPresenter.h"
#include "app/settings/InfoViewController.h"
#include "app/settings/SettingsPresenter.h"
#include "app/settings/SettingsViewController.h"
#include "app/settings/WeakSetting.h"
#include "app/settings/WindowIconHost.h"
#include "app/shell/controls/SelectableIconListViewController.h"
#include "app/shell/flow/PlaceholderScreen.h"
#include "app/shell/flow/ScreenProviders.h"
#include "app/shell/flow/Storyboarded.h"
#include "app/shell/startup/RepositoryFactory.h"
#include "app/shell/window/MainNavigationController.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/SplitViewController.h"

#include <utility>

namespace shelvara {

using Column = platform::SplitViewController::Column;

// A null userDefaults or iconHost selects the shared standard one.
SettingCoordinator::SettingCoordinator(std::shared_ptr<platform::NavigationController> navigationController,
                                       std::shared_ptr<RepositoryFactory> repositoryFactory, bool showDismiss,
                                       AppLinks links, platform::UserDefaults* userDefaults,
                                       std::shared_ptr<AlternateIconHost> iconHost)
    : BaseCoordinator(std::move(navigationController)),
      m_splitViewController(platform::ViewController::make<platform::SplitViewController>()),
      m_repositoryFactory(std::move(repositoryFactory)), m_showDismiss(showDismiss),
      m_links(std::move(links)),
      m_userDefaults(userDefaults ? userDefaults : &platform::UserDefaults::standard()),
      m_iconHost(iconHost ? std::move(iconHost) : WindowIconHost::shared()) {}

SettingCoordinator::~SettingCoordinator() = default;

// The flow is represented by the split view; the navigation controller it was given is only its
// left column.
std::shared_ptr<platform::ViewController> SettingCoordinator::flowViewController() const {
    return m_splitViewController;
}

std::shared_ptr<platform::ViewController> SettingCoordinator::detailViewController() const {
    return m_splitViewController ? m_splitViewController->viewController(Column::secondary) : nullptr;
}

// Looks through a navigation controller to its first screen, not the one on top, and gives null if
// its stack is empty. Anything else in the column, such as the placeholder, is returned as it is.
std::shared_ptr<platform::ViewController> SettingCoordinator::detailScreen() const {
    auto detail = detailViewController();
    if (auto navigation = std::dynamic_pointer_cast<platform::NavigationController>(detail))
        return navigation->viewControllers().empty() ? nullptr : navigation->viewControllers().front();
    return detail;
}

void SettingCoordinator::start() {
    auto navigation = navigationController();
    // A second start finds the settings screen and changes nothing, so the columns and the
    // presenter are set up once.
    if (!navigation || settingsScreen())
        return;
    // Set before the first push, so the delegate is in place for it.
    navigation->setDelegate(
        std::static_pointer_cast<platform::NavigationControllerDelegate>(shared_from_this()));
    const QString title = platform::Localized::string(QStringLiteral("Settings"));
    m_splitViewController->setTabBarItem({title, Icons::settings(), Icons::settingsSelected()});
    m_splitViewController->setTitle(title);
    m_splitViewController->setPreferredContentSize(QSize(980, 760));
    m_splitViewController->setPrimaryColumnWidth(320);
    // This one instance is kept and put back whenever the right column empties. Other methods
    // recognise it by identity and leave it out of the teardown.
    m_placeholder = platform::ViewController::make<PlaceholderScreen>(
        platform::Localized::string(QStringLiteral("SettingsPlaceholder")), QStringLiteral("gear"));
    m_splitViewController->setViewController(navigation, Column::primary);
    m_splitViewController->setViewController(m_placeholder, Column::secondary);

    auto screen = Storyboarded<SettingsViewController>::instantiate(AppStoryboard::settings);
    SettingsEnvironment environment = SettingsEnvironment::current();
    // Asks the same host that the icon screen later works with, so the list and that screen go by
    // one answer.
    environment.supportsAlternateIcons = m_iconHost && m_iconHost->supportsAlternateIcons();
    screen->presenter = std::make_shared<SettingsPresenter>(
        m_repositoryFactory->exportService(), m_repositoryFactory->localBookRepository(),
        m_repositoryFactory->feedbackService(), m_links.supportEmail, m_showDismiss,
        std::make_shared<WeakSetting>(std::dynamic_pointer_cast<Setting>(shared_from_this())),
        std::move(environment), *m_userDefaults);
    m_settingsScreen = screen;
    navigation->pushViewController(screen, false);
}

bool SettingCoordinator::isShowing(Detail detail) const {
    // The expiry test matters: an expired pointer locks to null, and would otherwise equal an
    // empty right column.
    return m_detail == detail && !m_detailController.expired() &&
           m_detailController.lock() == detailViewController();
}

// Ends children from the newest to the oldest. The right column keeps the last child's controller
// meanwhile, for setDetail or flowDidEnd to take out.
void SettingCoordinator::finishAllChildren() {
    // The right column gets a new screen right after; the placeholder is not put back in between.
    const bool replacing = std::exchange(m_replacingDetail, true);
    while (!childCoordinators().empty()) {
        // A copy, not a reference: the child has to outlive its removal from the list, as its
        // navigation controller is emptied afterwards.
        const auto child = childCoordinators().back();
        childDidFinish(child);
        if (auto navigation = child->navigationController())
            navigation->setViewControllers({}, false);
        // A child that was not ours to finish must not keep the loop going.
        if (!childCoordinators().empty() && childCoordinators().back() == child)
            childCoordinators().pop_back();
    }
    // Puts the earlier value back instead of false, so a nested call leaves the flag set for the
    // outer one.
    m_replacingDetail = replacing;
}

void SettingCoordinator::setDetail(Detail detail,
                                   const std::shared_ptr<platform::ViewController>& controller) {
    // Read before the swap, since afterwards the column only knows the new controller. Going from
    // the import to the about screen, this is the import's navigation controller, which is handed
    // over for teardown once the new one is in place.
    const auto previous = detailViewController();
    m_splitViewController->setViewController(controller, Column::secondary);
    m_detail = detail;
    m_detailController = controller;
    // Setting the same controller again must not tear it down, and the placeholder is needed
    // later.
    if (previous && previous != controller && previous != m_placeholder)
        tearDownLater({previous});
}

void SettingCoordinator::showDetailScreen(Detail detail,
                                          const std::shared_ptr<platform::ViewController>& screen) {
    if (!screen)
        return;
    // Each plain screen gets a fresh navigation controller, and that controller, not the screen,
    // is recorded as the detail.
    auto navigation = platform::ViewController::make<MainNavigationController>();
    navigation->pushViewController(screen, false);
    setDetail(detail, navigation);
}

void SettingCoordinator::childDidFinish(const std::shared_ptr<Coordinator>& child) {
    // Taken before the base class handles the child, to compare it with the right column
    // afterwards.
    const auto childNavigation = child ? child->navigationController() : nullptr;
    Coordinator::childDidFinish(child);
    // Only a child that is on show and ends by itself brings the placeholder back. The null test
    // keeps a child without a navigation controller from matching an empty column.
    if (!m_replacingDetail && childNavigation && childNavigation == detailViewController()) {
        // What the child showed goes; the list's row no longer stands for anything beside it.
        m_splitViewController->setViewController(m_placeholder, Column::secondary);
        m_detail = Detail::none;
        m_detailController.reset();
        if (auto screen = settingsScreen())
            screen->clearSelection();
    }
}

void SettingCoordinator::flowDidEnd() {
    finishAllChildren();
    // Ending the children left the last detail in the column, so it can still be found here and
    // handed over for teardown before the columns are emptied.
    if (auto detail = detailViewController(); detail && detail != m_placeholder)
        tearDownLater({detail});
    m_detail = Detail::none;
    m_detailController.reset();
    m_splitViewController->setViewControllers({});
}

void SettingCoordinator::showAbout() {
    if (isShowing(Detail::about))
        return;
    finishAllChildren();
    auto screen = Storyboarded<InfoViewController>::instantiate(AppStoryboard::settings);
    screen->presenter = std::make_shared<InfoPresenter>(
        std::make_shared<WeakSetting>(std::dynamic_pointer_cast<Setting>(shared_from_this())));
    // The flags are positional: Reddit, website, Twitter, Facebook. A change of order here has to
    // be matched in the type they fill, as they are all plain booleans.
    screen->setLinks({m_links.redditUrl.has_value(), m_links.websiteUrl.has_value(),
                      m_links.twitterUrl.has_value(), m_links.facebookUrl.has_value()});
    showDetailScreen(Detail::about, screen);
}

void SettingCoordinator::showIconSelection() {
    if (isShowing(Detail::icons))
        return;
    finishAllChildren();
    auto screen = Storyboarded<SelectableIconListViewController>::instantiate(AppStoryboard::search);
    screen->presenter = std::make_shared<DefaultIconPresenter>(
        std::make_shared<WeakSetting>(std::dynamic_pointer_cast<Setting>(shared_from_this())), m_iconHost);
    showDetailScreen(Detail::icons, screen);
}

// The kind travels as a plain integer and is cast back to ManagerKind below, so callers must pass
// a value of that enum, and one that belongs to the given detail.
void SettingCoordinator::showManager(Detail detail, int kind, bool selectable) {
    if (isShowing(detail))
        return;
    finishAllChildren();
    // A manager that gives up ends the settings, while they run.
    std::weak_ptr<Coordinator> weak = weak_from_this();
    auto finish = [weak] {
        if (auto self = std::static_pointer_cast<SettingCoordinator>(weak.lock()))
            self->finish();
    };
    showDetailScreen(detail,
                     ScreenProviders::installed().manager(static_cast<ScreenProviders::ManagerKind>(kind),
                                                          selectable, m_repositoryFactory, finish));
}

void SettingCoordinator::showTags(bool selectable) {
    showManager(Detail::tags, static_cast<int>(ScreenProviders::ManagerKind::tags), selectable);
}

void SettingCoordinator::showSeries(bool selectable) {
    showManager(Detail::series, static_cast<int>(ScreenProviders::ManagerKind::series), selectable);
}

void SettingCoordinator::showAuthors(bool selectable) {
    showManager(Detail::authors, static_cast<int>(ScreenProviders::ManagerKind::authors), selectable);
}

void SettingCoordinator::showCategories(bool selectable) {
    showManager(Detail::categories, static_cast<int>(ScreenProviders::ManagerKind::categories), selectable);
}

// The parent is set before the start, so the child can report back from its first moment. The
// start comes before setDetail, so the child has had its chance to fill its navigation controller
// when the column shows it. That controller is also what childDidFinish later compares with the
// column. A null child leaves everything as it is.
void SettingCoordinator::startChild(Detail detail, const std::shared_ptr<Coordinator>& child) {
    if (!child)
        return;
    child->setParentCoordinator(weak_from_this());
    childCoordinators().push_back(child);
    child->start();
    setDetail(detail, child->navigationController());
}

void SettingCoordinator::showImport() {
    if (isShowing(Detail::import))
        return;
    finishAllChildren();
    // The child gets a navigation controller of its own, so its screens stack up in the right
    // column and leave the settings list alone.
    startChild(Detail::import,
               std::make_shared<ImportingCoordinator>(
                   platform::ViewController::make<MainNavigationController>(), m_repositoryFactory));
}

void SettingCoordinator::showLending() {
    if (isShowing(Detail::lending))
        return;
    finishAllChildren();
    startChild(Detail::lending,
               ScreenProviders::installed().lending(
                   platform::ViewController::make<MainNavigationController>(), m_repositoryFactory, m_links));
}

bool SettingCoordinator::sendMail(const QString& subject, const QString& recipient) {
    auto desktop = platform::DesktopServices::shared();
    // Checked first, so that false comes back without an attempt when nothing handles mail links.
    if (!desktop->hasSchemeHandler(QStringLiteral("mailto")))
        return false;
    // FeedbackMail takes the recipient first, while this method takes the subject first. Both are
    // strings, so the compiler would not notice a swap.
    return desktop->openUrl(FeedbackMail::mailtoUrl(recipient, subject));
}

bool SettingCoordinator::sendGmail(const QString& subject, const QString& recipient) {
    // The result says whether a valid address could be built from the two texts, not whether a
    // program opened it.
    const QUrl url = FeedbackMail::gmailUrl(recipient, subject);
    if (!url.isValid())
        return false;
    platform::DesktopServices::shared()->openUrl(url);
    return true;
}

bool SettingCoordinator::sendSpark(const QString& subject, const QString& recipient) {
    // Follows the same rule as sendGmail: only an invalid address gives false.
    const QUrl url = FeedbackMail::sparkUrl(recipient, subject);
    if (!url.isValid())
        return false;
    platform::DesktopServices::shared()->openUrl(url);
    return true;
}

// A link that is not configured is skipped silently. The about screen is told which links exist
// when it is created.
void SettingCoordinator::open(const std::optional<QUrl>& url) {
    if (url)
        platform::DesktopServices::shared()->openUrl(*url);
}

void SettingCoordinator::openReddit() {
    open(m_links.redditUrl);
}

void SettingCoordinator::openTwitter() {
    open(m_links.twitterUrl);
}

void SettingCoordinator::openFacebook() {
    open(m_links.facebookUrl);
}

void SettingCoordinator::openWebsite() {
    // The desktop's browser stands in for a browser inside the application.
    open(m_links.websiteUrl);
}

void SettingCoordinator::presentExportPicker(const QUrl& url, ExportCompletion completion) {
    // The view is asked for only if it is loaded; otherwise the saver gets no parent widget.
    QWidget* parent = m_splitViewController->isViewLoaded() ? m_splitViewController->view() : nullptr;
    ExportFileSaver::save(parent, url, std::move(completion));
}

void SettingCoordinator::closeSettings() {
    // Closing goes through the flow that opened the settings, which handles them as one of its
    // finished children. Without a parent nothing happens.
    if (auto parent = parentCoordinator())
        parent->childDidFinish(shared_from_this());
}

// Pops the top screen of the left column's navigation controller. Unlike closeSettings it does not
// involve the parent.
void SettingCoordinator::finish() {
    if (auto navigation = navigationController())
        navigation->popViewController(true);
}

} // namespace shelvara
