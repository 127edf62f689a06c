// Renders the shared controls offscreen into PNG files (in the test output folder) for a person to look at,
// and checks that each rendering shows something.

#include "app/shell/controls/ColorHelpers.h"
#include "app/shell/controls/CustomSlider.h"
#include "app/shell/controls/IconTableViewCell.h"
#include "app/shell/controls/LinkButton.h"
#include "app/shell/controls/PlaceholderView.h"
#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/controls/ReadStatusView.h"
#include "app/shell/controls/SelectableListViewController.h"
#include "app/shell/controls/SpinnerView.h"
#include "app/shell/controls/StarView.h"
#include "app/shell/controls/StaticTagView.h"
#include "app/shell/controls/TagListView.h"
#include "app/shell/controls/TagView.h"
#include "kit/model/Colors.h"
#include "kit/model/Icons.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace shelvara;
using platform::ViewController;

namespace {

// Saves the widget's picture and returns how many distinct colours it has (a blank picture has one).
int save(QWidget& widget, const QString& name) {
    // The widget has to be shown before it is grabbed, so that Qt polishes it and runs its
    // layouts; draining the queue then lets work posted while showing finish before the picture is
    // taken. The widget stays visible afterwards, which is why tests that own a Window hide it
    // themselves.
    widget.show();
    testsupport::drainMainQueue();
    const QImage image = widget.grab().toImage();
    // The colours are counted from the image in memory, so the result does not depend on the PNG
    // file.
    image.save(QDir(testsupport::outputDir()).filePath(name + QStringLiteral(".png")));
    QSet<QRgb> colours;
    // Sampling every second pixel in both directions visits about a quarter of them: a 360 by 260
    // image takes 180 * 130 = 23400 lookups instead of 93600. A one-pixel line on an odd row or
    // column is therefore not counted.
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

} // namespace

TEST(Rendering, TagCloudChipsAndStars) {
    QWidget panel;
    panel.resize(360, 260);
    panel.setAutoFillBackground(true);
    // A palette built from one colour derives its other roles from it, so the panel is white
    // whatever the desktop theme is.
    panel.setPalette(QPalette(Qt::white));
    // Widgets added to this layout become children of the panel, which deletes them when it goes
    // out of scope; the plain new calls below rely on that.
    auto* layout = new QVBoxLayout(&panel);

    auto* cloud = new TagListView;
    cloud->setCornerRadius(8);
    cloud->setPaddingX(8);
    cloud->setPaddingY(4);
    cloud->setMarginX(6);
    cloud->setMarginY(6);
    cloud->setEnableRemoveButton(true);
    // The samples mix light and dark backgrounds, short titles, one title too wide for a row and
    // one with markup, so the picture shows whether tags are printed literally.
    const std::vector<std::pair<QString, QColor>> tags = {
        {"Science fiction", QColor(40, 90, 200)},
        {"Crime", QColor(250, 220, 80)},
        {"Poetry", QColor(30, 140, 70)},
        {"A very long tag title that does not fit in one row at all", QColor(200, 60, 60)},
        {"<b>not bold</b>", QColor(230, 230, 230)},
        {"Art", QColor(20, 20, 20)}};
    for (const auto& [title, colour] : tags) {
        TagView* bubble = cloud->appendTag(title);
        bubble->setTagBackgroundColor(colour);
        // Title and remove icon take the same colour, computed from this tag's background, so they
        // can be judged together on each fill.
        bubble->setTextColor(textColorOn(colour));
        bubble->setRemoveIconLineColor(textColorOn(colour));
    }
    layout->addWidget(cloud);

    auto* chips = new QHBoxLayout;
    // The temporary vector lives until the loop ends, so the references to title and colour stay
    // valid in the body.
    for (const auto& [title, colour] : std::vector<std::pair<QString, QColor>>{
             {"Fantasy", QColor(90, 60, 160)}, {"Light", QColor(255, 240, 200)}}) {
        auto* chip = new StaticTagView;
        chip->setBackgroundColor(colour);
        chip->setPrimaryColor(textColorOn(colour));
        chip->setBorderWidth(1);
        chip->setText(title);
        chips->addWidget(chip);
    }
    // The stretch takes the spare width, keeping the chips together at the start of the row.
    chips->addStretch(1);
    // The chips get the panel as their parent here, because their row layout had no parent widget
    // while they were being added.
    layout->addLayout(chips);

    auto* stars = new StarView;
    stars->setRating(3.5);
    stars->setFixedSize(140, 24);
    layout->addWidget(stars);
    layout->addStretch(1);
    // The six tag fills, two chip fills and the white panel make nine colours, so fills alone
    // cannot pass; text, stars or smoothed edges have to appear too.
    EXPECT_GT(save(panel, QStringLiteral("shell-tag-cloud")), 10);
    // Asked after save(), once the cloud has been laid out at its real width inside the panel.
    EXPECT_GE(cloud->rows(), 3);
}

TEST(Rendering, ReadStatusButtonsAndSlider) {
    QWidget panel;
    panel.resize(380, 220);
    panel.setAutoFillBackground(true);
    panel.setPalette(QPalette(Qt::white));
    auto* layout = new QVBoxLayout(&panel);
    auto* status = new ReadStatusView;
    status->selectedBackgroundColor = Colors::defaultTintColor();
    status->selectedTextColor = QColor(Qt::white);
    status->textColor = QColor(Qt::lightGray);
    status->setBackgroundColor(Qt::transparent);
    status->select(ReadStatus::reading);
    layout->addWidget(status);
    auto* link = new LinkButton;
    link->setTitle(QStringLiteral("Goodreads"));
    layout->addWidget(link);
    auto* primary = new PrimaryButton;
    primary->setText(QStringLiteral("Add to library"));
    layout->addWidget(primary);
    auto* slider = new CustomSlider;
    // The range comes before the value because 120 lies outside the 0 to 99 that Qt sliders start
    // with. At 120 of 300 the slider stands at 40 percent, so both sides of the handle are
    // visible.
    slider->setRange(0, 300);
    slider->setValue(120);
    layout->addWidget(slider);
    EXPECT_GT(save(panel, QStringLiteral("shell-read-status")), 10);
}

TEST(Rendering, PickListWithSearchBarAndIconRows) {
    struct Presenter : SelectableListPresenterProtocol {
        std::optional<std::vector<KeyAction>> keyActions() const override { return std::nullopt; }
        void attach(const std::shared_ptr<SelectableListViewProtocol>& view) override {
            view->setTitle(QStringLiteral("Tags"));
            view->setSelectButtonHidden(false);
            // Two sections cover the row variants: coloured items, a name long enough to wrap, and
            // an item with markup in its name and no colour.
            view->reload(
                {{SelectableItemSection::section1,
                  {SelectableItem{"1", "Fantasy", QColor(90, 60, 160), std::nullopt, {}},
                   SelectableItem{"2", "Crime & mystery", QColor(200, 60, 60), std::nullopt, {}},
                   SelectableItem{"3",
                                  "A tag with a long name that wraps over more than one line of the row",
                                  QColor(30, 140, 70),
                                  std::nullopt,
                                  {}}}},
                 {SelectableItemSection::section2,
                  {SelectableItem{"4", "<i>Plain</i>", std::nullopt, std::nullopt, {}}}}},
                false);
        }
        void detachView() override {}
        void viewWillDisappear() override {}
        void search(const QString&) override {}
        void cancelSearch() override {}
        void didSelect(const SelectableItem&) override {}
        void done() override {}
        void dismiss() override {}
        // Marks one row in each section, so selected and unselected rows stand side by side in the
        // first: "2" is selected, "1" and "3" are not.
        bool isSelected(const SelectableItem& item) const override {
            return item.id == "2" || item.id == "4";
        }
    };
    auto screen = ViewController::make<SelectableListViewController>();
    // The presenter is set before the screen goes into a window, so it is in place by the time the
    // screen is shown.
    screen->presenter = std::make_shared<Presenter>();
    auto navigation = ViewController::make<platform::NavigationController>();
    navigation->pushViewController(screen, false);
    platform::Window window;
    window.setRootViewController(navigation);
    window.resize(640, 420);
    EXPECT_GT(save(window, QStringLiteral("shell-pick-list")), 10);
    ASSERT_NE(screen->searchBar(), nullptr);

    platform::CollectionView rows;
    rows.resize(420, 240);
    rows.setCollectionLayout([](int, const platform::LayoutEnvironment&) {
        platform::CollectionLayoutSection section;
        // The height of 56 is flagged as an estimate rather than a fixed row height.
        section.itemHeight = 56;
        section.estimatedHeight = true;
        return section;
    });
    IconTableViewCell cell;
    platform::DiffableDataSource<int, IconCellItem> source(
        &rows, [&](const platform::IndexPath&, const IconCellItem&) { return &cell; });
    platform::DiffableSnapshot<int, IconCellItem> snapshot;
    // The section goes in first, so the items below have one to belong to.
    snapshot.appendSections({0});
    // Three detail rows and one switch row that is on; the trailing numbers cover one digit, two
    // digits and zero.
    snapshot.appendItems(
        {{Icons::tag(), "Tags", IconCellAction::selectTags, IconCellAccessory::detail, std::nullopt, 3},
         {Icons::series(), "Series", IconCellAction::selectSeries, IconCellAccessory::detail, std::nullopt,
          12},
         {Icons::authors(), "Authors", IconCellAction::selectAuthors, IconCellAccessory::detail, std::nullopt,
          0},
         {Icons::heart(), "Haptic feedback", IconCellAction::reduceHaptic, IconCellAccessory::switcher, true,
          0}});
    source.apply(snapshot);
    EXPECT_GT(save(rows, QStringLiteral("shell-icon-rows")), 10);
    window.hide();
}

TEST(Rendering, AlertPlaceholderAndSpinner) {
    auto opener = ViewController::make<ViewController>();
    platform::Window window;
    window.setRootViewController(opener);
    // Shown explicitly because save() below is given the alert's own window, not this one.
    window.show();
    auto alert = ViewController::make<platform::AlertController>(
        QStringLiteral("Delete all books?"), QStringLiteral("This cannot be undone. <b>Really</b>."),
        platform::AlertController::Style::alert);
    alert->addAction(
        platform::AlertAction::make(QStringLiteral("Cancel"), platform::AlertAction::Style::cancel));
    alert->addAction(
        platform::AlertAction::make(QStringLiteral("Delete"), platform::AlertAction::Style::destructive));
    opener->present(alert, false);
    // The sheet window is dereferenced directly, so present() has to come first. The limit is
    // lower than for the tag cloud, as an alert uses few colours.
    EXPECT_GT(save(*alert->sheetWindow(), QStringLiteral("shell-alert")), 5);

    PlaceholderView placeholder;
    placeholder.resize(360, 300);
    placeholder.setMessage(QStringLiteral("No books in your library yet"));
    placeholder.setImage(Icons::image(QStringLiteral("book"), QSize(96, 96), QColor(142, 142, 147)));
    EXPECT_GT(save(placeholder, QStringLiteral("shell-placeholder")), 5);

    SpinnerView spinner;
    spinner.resize(80, 80);
    // At least three colours are needed, so a flat shape in one colour on a plain background would
    // fail.
    EXPECT_GT(save(spinner, QStringLiteral("shell-spinner")), 2);
    window.hide();
}
