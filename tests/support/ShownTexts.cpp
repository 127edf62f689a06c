/*
 * Walks the visible top-level windows and puts what they show into a flat list of indented lines.
 * Each window gives its title line, then a line for each visible child widget that has a text, and
 * the rows of its item views, which addRows collects by recursion. The widget with the focus comes
 * last. Nothing is kept between calls: the widgets are read live, so the caller has to be on the
 * main thread.
 */
#include "support/ShownTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace testsupport {

namespace {

// Matching by class name takes in subclasses as well, and needs none of the three classes'
// headers.
bool isField(const QWidget* widget) {
    return widget->inherits("QLineEdit") || widget->inherits("QTextEdit") ||
           widget->inherits("QPlainTextEdit");
}

// A line break becomes the two characters \n, so that one text cannot spread over several lines.
// The cut comes after that: 301 characters give the first 300 and an ellipsis.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text.size() > 300 ? text.left(300) + QStringLiteral("…") : text;
}

// The rows under `parent`, indented by their depth, at most `left` of them.
void addRows(QStringList& lines, const QAbstractItemView& view, const QModelIndex& parent, int depth,
             int& left) {
    const QAbstractItemModel& model = *view.model();
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
        // The budget is shared by reference through the whole recursion, so nested rows use it up
        // too. With 60 left and 100 flat rows, 60 are listed and the line says 40 more (100 - 60).
        // Each level still open then adds a count of its own remaining rows.
        if (left-- <= 0) {
            lines << QStringLiteral("    … %1 more rows").arg(rows - row);
            return;
        }
        const QModelIndex index = model.index(row, 0, parent);
        lines << QStringLiteral("    %1row: %2%3")
                     .arg(QString(2 * depth, QLatin1Char(' ')), oneLine(index.data().toString()),
                          view.visualRect(index).isEmpty() ? QStringLiteral(" (out of view)") : QString());
        addRows(lines, view, index, depth + 1, left);
    }
}

} // namespace

QStringList ShownTexts::lines(int rowsPerList) {
    QStringList lines;
    // The cast gives null both without an application object and with a plain QCoreApplication,
    // which has no widgets to ask for.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return lines;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        lines << QStringLiteral("window: %1 (%2)%3")
                     .arg(oneLine(window->windowTitle()),
                          QString::fromLatin1(window->metaObject()->className()),
                          window == QApplication::activeWindow() ? QStringLiteral(", active") : QString());
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // A sheet or an alert over the window is a window of its own, listed as one.
            if (!widget->isVisible() || widget->window() != window)
                continue;
            QString text;
            if (const auto* label = qobject_cast<QLabel*>(widget))
                text = label->text();
            else if (const auto* button = qobject_cast<QAbstractButton*>(widget))
                text = button->text().isEmpty() ? widget->toolTip() : button->text();
            else if (isField(widget))
                text = widget->property("placeholderText").toString() + QStringLiteral(" = ") +
                       widget->property(widget->inherits("QLineEdit") ? "text" : "plainText").toString();
            // A field gets past this check even when it is empty, because its text holds at least
            // " = ". With the placeholder Title and the content ab it reads "Title = ab".
            if (!text.isEmpty())
                lines << QStringLiteral("  %1: %2%3")
                             .arg(QString::fromLatin1(widget->metaObject()->className()), oneLine(text),
                                  widget->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
            if (const auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model()) {
                lines << QStringLiteral("  %1 %2:")
                             .arg(QString::fromLatin1(view->metaObject()->className()), view->objectName());
                int left = rowsPerList;
                addRows(lines, *view, {}, 0, left);
            }
        }
    }
    if (const QWidget* focus = QApplication::focusWidget())
        lines << QStringLiteral("focus: %1 %2")
                     .arg(QString::fromLatin1(focus->metaObject()->className()), focus->objectName());
    return lines;
}

} // namespace testsupport
