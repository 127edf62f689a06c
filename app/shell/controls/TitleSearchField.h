#pragma once
// The search field of a list screen, in the title of its navigation bar while the bar is wider than 500
// points and, below that, taken away or put in a row of the screen's own above its content. Every change of
// the text goes to the search handler, and an empty text or the cancel button also to the cancel handler; the
// handlers run while the context object lives.

#include <QColor>
#include <QString>
#include <functional>

class QObject;
class QWidget;

namespace platform {
class NavigationItem;
class SearchBar;
class ViewController;
} // namespace platform

namespace shelvara {

class TitleSearchField {
public:
    static constexpr int minimumBarWidth = 500;

    struct Handlers {
        std::function<void(const QString& text)> search;
        std::function<void()> cancel;
    };

    // Installs the field (placeholder "Search", its background in the colour) when the bar is wide enough
    // and has none, or takes it away when the bar is too narrow; returns the field shown, if any.
    static platform::SearchBar* update(platform::NavigationItem& item, double barWidth, QObject* context,
                                       const Handlers& handlers, const QColor& fieldColor);
    // The field in the title, if there is one.
    static platform::SearchBar* field(const platform::NavigationItem& item);
    // Puts a screen's own field in the bar's title (inTitle), else in the row, a widget with a layout above
    // the screen's content that shows only while it holds the field. A field already in its place stays; one
    // that moves keeps the keyboard focus.
    static void place(platform::NavigationItem& item, QWidget* row, platform::SearchBar* field, bool inTitle);
    // A row for place(), hidden while empty, as a child of the screen's view.
    static QWidget* makeRow(QWidget* parent);
    // Puts the keyboard in the field of a pick list that opens in a sheet (its navigation controller is
    // presented), where the next keys are meant for it; a list shown beside others leaves the focus alone.
    static void focusInSheet(const platform::ViewController& screen, platform::SearchBar* field);
};

} // namespace shelvara
