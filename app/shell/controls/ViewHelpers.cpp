/*
 * Decorates widgets in two ways: through the single graphics effect a widget can have (shadow or
 * fade mask) and through child widgets laid over it (dashed border or skeleton). Callers get no
 * handle to an overlay; it is found again by object name among the widget's direct children, which
 * is how a border is replaced and a skeleton hidden. An overlay follows its widget's size through
 * an event filter and is deleted with it. The skeleton's timer only asks for repaints, and the
 * frame drawn depends on the time since it was shown.
 */
#include "app/shell/controls/ViewHelpers.h"

#include "platform/core/OutputFileWriter.h"
#include "platform/ui/DesktopServices.h"
#include "platform/ui/SearchBar.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QIODevice>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

namespace shelvara {

namespace {

const char* const dashedBorderName = "dashedBorderLayer";
const char* const skeletonName = "skeletonName";

// Keeps an overlay the size of the widget it covers.
class Overlay : public QWidget {
public:
    // Painting waits for the event loop, so show() can be called here, before the derived
    // constructor has run, and the derived paintEvent still does the drawing.
    explicit Overlay(QWidget* covered) : QWidget(covered) {
        // Clicks reach the covered widget, so it stays usable under the overlay.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(covered->rect());
        covered->installEventFilter(this);
        raise();
        show();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize)
            setGeometry(static_cast<QWidget*>(parent())->rect());
        return QWidget::eventFilter(watched, event);
    }
};

class DashedBorder : public Overlay {
public:
    DashedBorder(QWidget* covered, const QColor& color) : Overlay(covered), m_color(color) {
        setObjectName(QString::fromLatin1(dashedBorderName));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(m_color, 4, Qt::CustomDashLine, Qt::FlatCap, Qt::RoundJoin);
        pen.setDashPattern({4, 4}); // 16 points on, 16 off, in units of the pen width
        painter.setPen(pen);
        // Insetting by 2, half the pen width, keeps the stroke inside the widget: at a width of
        // 100 the line runs from x = 2 to 98 and its outer edges touch 0 and 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 2, 2);
    }

private:
    QColor m_color;
};

class Skeleton : public Overlay {
public:
    explicit Skeleton(QWidget* covered) : Overlay(covered) {
        setObjectName(QString::fromLatin1(skeletonName));
        m_clock.start();
        m_timer.setInterval(33);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
        m_timer.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Wraps every 3000 ms: after 4500 ms the quotient is 1.5 and the phase 0.5, the middle of
        // the second sweep.
        const double phase = std::fmod(m_clock.elapsed() / 3000.0, 1.0);
        ViewHelpers::paintSkeleton(painter, QRectF(rect()), phase);
    }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
};

std::optional<QString> nonEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

void ViewHelpers::addShadow(QWidget* view, double cornerRadius, float opacity, double radius, double offset) {
    if (!view)
        return;
    auto* shadow = new QGraphicsDropShadowEffect(view);
    QColor color(Qt::black);
    color.setAlphaF(std::clamp(static_cast<double>(opacity), 0.0, 1.0));
    shadow->setColor(color);
    shadow->setBlurRadius(radius * 2);
    shadow->setOffset(offset, offset);
    // Qt deletes the effect the widget had before, so repeated calls do not pile up.
    view->setGraphicsEffect(shadow);
    view->setProperty("cornerRadius", cornerRadius);
}

void ViewHelpers::paintShadow(QPainter& painter, const QRectF& rect, double cornerRadius, float opacity,
                              double radius, double offset) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The blur is imitated by stacked translucent rectangles, each 1 larger than the next. With
    // radius 4 and opacity 0.1 there are 4 layers of alpha 0.025: the outermost ring gets one
    // layer, the middle all four, close to 0.1. A radius of 0 still draws one layer, which also
    // keeps the division by steps valid.
    const int steps = std::max(1, static_cast<int>(std::ceil(radius)));
    for (int step = steps; step >= 1; --step) {
        QColor color(0, 0, 0);
        color.setAlphaF(std::clamp(static_cast<double>(opacity), 0.0, 1.0) / steps);
        painter.setBrush(color);
        const QRectF spread = rect.translated(offset, offset).adjusted(-step, -step, step, step);
        painter.drawRoundedRect(spread, cornerRadius + step, cornerRadius + step);
    }
    painter.restore();
}

void ViewHelpers::addDashedBorder(QWidget* view, const QColor& color) {
    if (!view)
        return;
    for (auto* old :
         view->findChildren<QWidget*>(QString::fromLatin1(dashedBorderName), Qt::FindDirectChildrenOnly))
        delete old;
    new DashedBorder(view, color);
}

QImage ViewHelpers::renderedImage(QWidget* view) {
    // Child widgets are rendered too, so a border or skeleton on the view at that moment is part
    // of the picture.
    return view ? view->grab().toImage() : QImage();
}

QString ViewHelpers::imageFileName(const QString& title, const QString& fallback) {
    QString name;
    for (const QChar character : title)
        name += character.isLetterOrNumber() ? character : QLatin1Char(' ');
    // "Dune: Part 2" becomes "Dune Part 2". Runs of spaces are collapsed before the cut so they do
    // not use up the 60 characters, and the last trim removes a space the cut may leave at the
    // end.
    name = name.simplified().left(60).trimmed();
    return (name.isEmpty() ? fallback : name) + QStringLiteral(".png");
}

QString ViewHelpers::suggestedImagePath(const QString& fileName) {
    return QDir(platform::DesktopServices::startFolder(platform::DesktopServices::StartFolder::pictures))
        .filePath(fileName);
}

platform::VoidResult ViewHelpers::savePng(const QImage& image, const QString& path) {
    // The image is borrowed by reference, so the callback must not outlive this call. A null image
    // cannot be encoded and ends in the error below.
    return platform::OutputFileWriter(path).write([&image](QIODevice& file) -> platform::VoidResult {
        if (!image.save(&file, "PNG"))
            return platform::fail(
                platform::Error::generic(QStringLiteral("the picture could not be encoded")));
        return {};
    });
}

QLinearGradient ViewHelpers::fadeGradient(FadeEdge edge, double fraction) {
    QLinearGradient gradient;
    // Coordinates are fractions of the painted object, 0 to 1, so one gradient fits any widget
    // size.
    gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
    const QColor opaque(255, 255, 255, 255);
    const QColor clear(255, 255, 255, 0);
    // With a fraction of 0.1 the stops are clear at 0, opaque at 0.1 and 0.9, clear at 1. The
    // clamps stop the two fades at the middle, so a fraction above 0.5 acts like 0.5.
    auto twoWay = [&](QPointF start, QPointF end) {
        gradient.setStart(start);
        gradient.setFinalStop(end);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(std::clamp(fraction, 0.0, 0.5), opaque);
        gradient.setColorAt(std::clamp(1 - fraction, 0.5, 1.0), opaque);
        gradient.setColorAt(1, clear);
    };
    // The start is the inner, opaque end. For the bottom edge and 0.2 the fade runs from y = 0.8
    // to 1, and everything above 0.8 stays opaque because a gradient extends its first colour
    // backwards.
    auto oneWay = [&](QPointF start, QPointF end) {
        gradient.setStart(start);
        gradient.setFinalStop(end);
        gradient.setColorAt(0, opaque);
        gradient.setColorAt(1, clear);
    };
    switch (edge) {
    case FadeEdge::bottom:
        oneWay({0.5, 1 - fraction}, {0.5, 1});
        break;
    case FadeEdge::top:
        oneWay({0.5, fraction}, {0.5, 0});
        break;
    case FadeEdge::left:
        oneWay({fraction, 0.5}, {0, 0.5});
        break;
    case FadeEdge::right:
        oneWay({1 - fraction, 0.5}, {1, 0.5});
        break;
    case FadeEdge::topAndBottom:
        twoWay({0.5, 0}, {0.5, 1});
        break;
    case FadeEdge::leftAndRight:
        twoWay({0, 0.5}, {1, 0.5});
        break;
    }
    return gradient;
}

void ViewHelpers::addFadeMask(QWidget* view, FadeEdge edge, double fraction) {
    if (!view)
        return;
    auto* effect = new QGraphicsOpacityEffect(view);
    // Qt's default for this effect is 0.7, which would dim the part that is not faded.
    effect->setOpacity(1.0);
    effect->setOpacityMask(QBrush(fadeGradient(edge, fraction)));
    view->setGraphicsEffect(effect);
}

void ViewHelpers::showSkeleton(QWidget* view) {
    if (!view || isShowingSkeleton(view))
        return;
    new Skeleton(view);
}

void ViewHelpers::hideSkeleton(QWidget* view) {
    if (!view)
        return;
    for (auto* skeleton :
         view->findChildren<QWidget*>(QString::fromLatin1(skeletonName), Qt::FindDirectChildrenOnly)) {
        skeleton->hide();
        skeleton->deleteLater();
        // Deletion waits for the event loop, so the name is cleared now: isShowingSkeleton answers
        // false at once and showSkeleton can put up a new cover in the same turn.
        skeleton->setObjectName(QString());
    }
}

bool ViewHelpers::isShowingSkeleton(const QWidget* view) {
    return view &&
           !view->findChildren<QWidget*>(QString::fromLatin1(skeletonName), Qt::FindDirectChildrenOnly)
                .isEmpty();
}

void ViewHelpers::paintSkeleton(QPainter& painter, const QRectF& rect, double phase) {
    const QColor base(210, 210, 210);
    const QColor highlight(235, 235, 235);
    painter.fillRect(rect, base);
    // Moves the band from one width left of the rectangle to one width right: for a width of 200,
    // phase 0 gives -200, 0.5 gives 0 and 1 gives 200. At both ends the band is outside, so the
    // jump back to phase 0 does not show.
    const double shift = (phase * 2 - 1) * rect.width();
    QLinearGradient band(rect.left() + shift, 0, rect.right() + shift, 0);
    band.setColorAt(0, base);
    band.setColorAt(0.5, highlight);
    band.setColorAt(1, base);
    painter.fillRect(rect.intersected(rect.translated(shift, 0)), band);
}

void ViewHelpers::setSearchFieldBackgroundColor(platform::SearchBar* searchBar, const QColor& color) {
    if (searchBar)
        searchBar->setFieldBackgroundColor(color);
}

void ViewHelpers::setLoading(platform::SearchBar* searchBar, bool loading) {
    if (searchBar)
        searchBar->setLoading(loading);
}

std::optional<QString> ViewHelpers::appName() {
    return nonEmpty(QCoreApplication::applicationName());
}

std::optional<QString> ViewHelpers::releaseVersionNumber() {
    return nonEmpty(QCoreApplication::applicationVersion());
}

std::optional<QString> ViewHelpers::buildVersionNumber() {
    // Read from a dynamic property of the application object. It has to hold a QString; a number
    // stored there counts as absent.
    const QVariant build =
        QCoreApplication::instance() ? QCoreApplication::instance()->property("buildVersion") : QVariant();
    return build.typeId() == QMetaType::QString ? nonEmpty(build.toString()) : std::nullopt;
}

} // namespace shelvara
