#pragma once
// Small operations on widgets used across the screens: the card and raised drop shadows, a dashed border
// for crop and scan frames, rendering a widget to an image, a fading edge, the grey shimmering skeleton
// of content still loading, two search-bar tweaks and the application's name and version. Painting twins
// serve the cells of collection views, which draw instead of holding widgets.

#include "platform/core/Error.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;
class QWidget;

namespace platform {
class SearchBar;
}

namespace shelvara {

enum class FadeEdge { bottom, top, left, right, topAndBottom, leftAndRight };

class ViewHelpers {
public:
    // A black drop shadow of the opacity and blur radius, offset by (offset, offset); the corner radius is
    // kept as the widget's "cornerRadius" property for widgets that draw rounded. A widget has one effect:
    // a shadow replaces a fade mask and the other way round.
    static void addShadow(QWidget* view, double cornerRadius, float opacity, double radius, double offset);
    static void addCardShadow(QWidget* view, double cornerRadius) {
        addShadow(view, cornerRadius, 0.1f, 4, 1);
    }
    static void addRaisedShadow(QWidget* view, double cornerRadius) {
        addShadow(view, cornerRadius, 0.2f, 8, 2);
    }
    // The card shadow drawn under a rounded rectangle, for cells.
    static void paintShadow(QPainter& painter, const QRectF& rect, double cornerRadius, float opacity,
                            double radius, double offset);

    // A dashed frame (4 points wide, 16 on 16 off, round joins, corner radius 2) over the widget; calling it
    // again replaces the frame.
    static void addDashedBorder(QWidget* view, const QColor& color);
    static QImage renderedImage(QWidget* view);
    // A file name for a picture named after a title: its letters and digits (every other character a
    // space, at most 60 characters) and ".png"; the fallback name when nothing is left.
    static QString imageFileName(const QString& title, const QString& fallback);
    // Where a save chooser first offers to put a picture of that file name: the folder of the last picture
    // chosen in this run, else the pictures folder, or the home folder when there is no pictures folder (a
    // chooser shown a missing folder falls back to the working folder, and the save then fails).
    static QString suggestedImagePath(const QString& fileName);
    // Writes the picture as a PNG file where the user chose to save it: a new file or a regular file it
    // replaces whole; anything else there is refused (platform::OutputFileWriter), the error naming it.
    static platform::VoidResult savePng(const QImage& image, const QString& path);

    // The fraction of the size at the edge fades out to transparent.
    static QLinearGradient fadeGradient(FadeEdge edge, double fraction);
    static void addFadeMask(QWidget* view, FadeEdge edge, double fraction);

    // The skeleton: a grey cover (210) with a lighter band (235) sweeping left to right every 3 seconds.
    // Showing it again while it is shown changes nothing; hiding removes it.
    static void showSkeleton(QWidget* view);
    static void hideSkeleton(QWidget* view);
    static bool isShowingSkeleton(const QWidget* view);
    // Paints one frame of the skeleton; phase from 0 to 1 over the 3-second sweep.
    static void paintSkeleton(QPainter& painter, const QRectF& rect, double phase);

    // Nothing happens without a search bar.
    static void setSearchFieldBackgroundColor(platform::SearchBar* searchBar, const QColor& color);
    static void setLoading(platform::SearchBar* searchBar, bool loading);

    // The application's name, version and build as the program declares them; absent when not set.
    static std::optional<QString> appName();
    static std::optional<QString> releaseVersionNumber();
    static std::optional<QString> buildVersionNumber();
};

} // namespace shelvara
