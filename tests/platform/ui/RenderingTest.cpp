// Renders a navigation stack and a grid offscreen into PNG files (in the test output folder) for a person to
// look at, and checks that the pictures show something.

#include "platform/ui/DiffableDataSource.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/Window.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Samples every second pixel of every second row, a quarter of the picture, which is enough to
// tell a drawn picture from a blank one. A colour found only on odd rows or columns is not
// counted, and an empty image gives 0.
int distinctColours(const QImage& image) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    return static_cast<int>(colours.size());
}

// Drains the main queue before grabbing, so that updates waiting there are in the picture. The
// same image is saved and returned, so the file shows exactly what the caller checks.
QImage saveGrab(QWidget& widget, const QString& name) {
    testsupport::drainMainQueue();
    const QImage image = widget.grab().toImage();
    image.save(QDir(testsupport::outputDir()).filePath(name + QStringLiteral(".png")));
    return image;
}

struct Swatch : CellRenderer<int> {
    void paint(QPainter& painter, const CellContext& cell, const int& item) const override {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Steps the hue by 37 degrees per item so that neighbours differ clearly, and wraps at the
        // full circle: item 9 gets 333, item 10 gets 370 % 360 = 10. Items must not be negative,
        // since the remainder would be too.
        painter.setBrush(QColor::fromHsv((item * 37) % 360, 160, 210));
        painter.drawRoundedRect(cell.rect, 6, 6);
        painter.setPen(Qt::white);
        painter.drawText(cell.rect, Qt::AlignCenter, QString::number(item));
    }
};

} // namespace

TEST(Rendering, NavigationStackWithBarItemsAndSearchField) {
    auto navigation = ViewController::make<NavigationController>();
    auto root = ViewController::make<ViewController>();
    root->setTitle(QStringLiteral("Library"));
    auto detail = ViewController::make<ViewController>();
    // The title holds markup and an ampersand on purpose: the check on the title label below
    // expects these characters unchanged.
    detail->setTitle(QStringLiteral("<b>Dune</b> & friends"));
    auto menu = std::make_shared<Menu>(QStringLiteral("Add"));
    menu->append(MenuAction::make(QStringLiteral("Search online"), {}, {}));
    detail->navigationItem().setRightBarButtonItems(
        {BarButtonItem::withSystemItem(BarButtonItem::SystemItem::done, {}),
         BarButtonItem::withMenu(QIcon(), QStringLiteral("Add"), menu),
         BarButtonItem::withTitle(QStringLiteral("Sort"), BarButtonItem::Style::plain, {})});
    auto* content = new QLabel(QStringLiteral("Content"));
    content->setAlignment(Qt::AlignCenter);
    // The layout is installed before the label is added, so adding the label also makes it a child
    // of the view, which then owns it.
    detail->view()->setLayout(new QVBoxLayout);
    detail->view()->layout()->addWidget(content);
    navigation->pushViewController(root, false);
    navigation->pushViewController(detail, false);
    Window window;
    window.setRootViewController(navigation);
    window.resize(640, 240);
    window.show();
    // A blank window would give a single colour, so more than five means that something was drawn.
    EXPECT_GT(distinctColours(saveGrab(window, QStringLiteral("platform-navigation"))), 5);
    EXPECT_EQ(navigation->navigationBar()->titleLabel()->text(), QStringLiteral("<b>Dune</b> & friends"));

    auto* search = new SearchBar;
    search->setText(QStringLiteral("frank herbert"));
    search->setShowsCancelButton(true);
    // Set while the window is already showing this screen, so the second picture covers a change
    // to a visible bar.
    detail->navigationItem().setTitleView(search);
    EXPECT_GT(distinctColours(saveGrab(window, QStringLiteral("platform-navigation-search"))), 5);
    window.hide();
}

TEST(Rendering, GridWithInsetsAndSpacing) {
    CollectionView view;
    view.resize(460, 300);
    view.setCollectionLayout([](int, const LayoutEnvironment& environment) {
        CollectionLayoutSection section;
        // Whole columns of at least 120: a width of 460 gives 3.83, cut to 3, and any width from
        // 360 to just under 480 gives the same. The lower bound of 1 keeps a column when the
        // container is narrower than 120.
        section.columns = std::max(1, static_cast<int>(environment.containerWidth / 120));
        section.itemHeight = 80;
        section.interItemSpacing = 20;
        section.interGroupSpacing = 20;
        section.contentInsets = QMargins(20, 20, 20, 20);
        return section;
    });
    // Declared before the source because the source's callback returns its address for every item;
    // it holds no state per item, so one serves them all.
    Swatch swatch;
    DiffableDataSource<int, int> source(&view, [&](const IndexPath&, const int&) { return &swatch; });
    DiffableSnapshot<int, int> snapshot;
    snapshot.appendSections({0});
    // Forty items in 3 columns need 14 rows, 1120 high before any spacing, so the content is
    // taller than the 300 of the view.
    std::vector<int> items(40);
    for (int index = 0; index < 40; ++index)
        items[index] = index;
    snapshot.appendItems(items);
    source.apply(snapshot);
    view.show();
    EXPECT_EQ(view.columnCount(0), 3);
    EXPECT_GT(distinctColours(saveGrab(view, QStringLiteral("platform-grid"))), 5);
}
