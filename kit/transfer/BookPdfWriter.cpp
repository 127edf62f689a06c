#include "kit/transfer/BookPdfWriter.h"

#include "kit/transfer/FileDateFormat.h"
#include "kit/transfer/LocalExportServiceError.h"
#include "platform/core/Localized.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <deque>
#include <vector>

namespace shelvara {

namespace {

using platform::Localized;

enum class Style { heading, title, details };

double pointSize(Style style) {
    switch (style) {
    case Style::heading:
        return 20;
    case Style::title:
        return 14;
    case Style::details:
        return 10;
    }
    return 10;
}

// The format of each style: the application's font in its size, bold or italic; colour and paragraph style
// are the defaults.
class Formats {
public:
    Formats() {
        for (const Style style : {Style::heading, Style::title, Style::details}) {
            QFont font = QGuiApplication::font();
            font.setPointSizeF(pointSize(style));
            font.setBold(style != Style::details);
            font.setItalic(style == Style::details);
            m_formats[std::size_t(style)].setFont(font);
        }
    }
    const QTextCharFormat& operator[](Style style) const { return m_formats[std::size_t(style)]; }

private:
    std::array<QTextCharFormat, 3> m_formats;
};

// One paragraph of the listing, a block of its text layout, in one style: a heading, the empty paragraph
// before an entry, a title, a details line. A line feed within a title or details line ends a paragraph,
// as it does when a text cursor inserts the text.
struct Paragraph {
    QString text;
    Style style = Style::heading;
    // The block takes its text's format as its own; the listing's first paragraph keeps the one a new
    // document gives its first block.
    bool ownFormat = true;
    // The book whose entry it is; none for a heading.
    const Book* book = nullptr;
    // The most its lines can take of a layout's height, in device units; below zero until reckoned.
    double reach = -1;
};

bool endsParagraph(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0) ||
           c == QChar(0xfdd1);
}

// The listing's paragraphs in order, made as they are asked for: the "Library" heading, each library
// book's entry (an empty paragraph, its title, its details), then, when the wishlist has books, an empty
// paragraph, the "Wishlist" heading and the wishlist's entries. A book without a title has no entry.
class Listing {
public:
    Listing(const QList<Book>& books, const std::optional<QTimeZone>& zone) : m_zone(zone) {
        for (const Book& book : books) {
            if (book.state == BookState::library)
                m_library.append(&book);
            else if (book.state == BookState::wishlist)
                m_wishlist.append(&book);
        }
        m_open.ownFormat = false;
        insert(Localized::string(QStringLiteral("Library")), Style::heading, nullptr);
    }

    // The next paragraph, none at the end; it stays the next until taken.
    Paragraph* peek() {
        while (m_ready.empty() && !m_ended)
            produce();
        return m_ready.empty() ? nullptr : &m_ready.front();
    }
    Paragraph take() {
        Paragraph paragraph = std::move(m_ready.front());
        m_ready.pop_front();
        return paragraph;
    }

private:
    void produce() {
        if (m_nextLibrary < m_library.size()) {
            entry(*m_library[m_nextLibrary++]);
        } else if (!m_wishlistBegun) {
            m_wishlistBegun = true;
            if (!m_wishlist.isEmpty())
                insert(QStringLiteral("\n\n") + Localized::string(QStringLiteral("Wishlist")), Style::heading,
                       nullptr);
        } else if (m_nextWishlist < m_wishlist.size()) {
            entry(*m_wishlist[m_nextWishlist++]);
        } else {
            m_ready.push_back(std::move(m_open));
            m_ended = true;
        }
    }

    void entry(const Book& book) {
        if (!book.title)
            return;
        insert(QStringLiteral("\n\n") + *book.title, Style::title, &book);
        insert(QStringLiteral("\n") + BookPdfWriter::details(book, m_zone), Style::details, &book);
    }

    // The text as a text cursor inserts it: up to its first paragraph end into the open paragraph, each
    // further piece a new paragraph ("\r\n" ends one paragraph).
    void insert(const QString& text, Style style, const Book* book) {
        qsizetype start = 0;
        for (qsizetype at = 0; at < text.size(); ++at) {
            const qsizetype end = at;
            if (text[at] == u'\r' && at + 1 < text.size() && text[at + 1] == u'\n')
                ++at;
            if (!endsParagraph(text[at]))
                continue;
            m_open.text += QStringView(text).mid(start, end - start);
            m_ready.push_back(std::move(m_open));
            m_open = Paragraph{QString(), style, true, book};
            start = at + 1;
        }
        m_open.text += QStringView(text).mid(start);
    }

    std::optional<QTimeZone> m_zone;
    QList<const Book*> m_library;
    QList<const Book*> m_wishlist;
    qsizetype m_nextLibrary = 0;
    qsizetype m_nextWishlist = 0;
    bool m_wishlistBegun = false;
    bool m_ended = false;
    Paragraph m_open;
    std::deque<Paragraph> m_ready;
};

// Qt's text layout keeps coordinates in 26.6 fixed point in an int: a layout holds less than this many
// device units from its top (at 1200 dots per inch, some 2,400 A4 pages).
constexpr double layoutLimit = double(INT_MAX) / 64;
// A run's paragraphs may reach this much of the limit together, and no paragraph may reach further. A page
// loses less than a line at its foot (a line is at most a sixth of a page, below), and the lines carried
// over from the run before fill at most one page, so a run stays below 0.875 of the limit.
constexpr double maximalReach = 0.7 * layoutLimit;
// The tallest line a paragraph's font can give, in ems: no font, fallback fonts for other scripts
// included, comes near it.
constexpr double tallestLineEms = 6;
// Paragraphs up to this long are reckoned as if each character began a line of the tallest height; a
// longer one is laid out on its own and measured.
constexpr qsizetype reckonedLength = 2000;
// How many paragraphs are added to a run between two asks whether to stop.
constexpr int paragraphsBetweenAsks = 256;

// What a paragraph's lines can take of a layout's height, at most; none when the listing was stopped
// while it was measured.
std::optional<double> reach(const Paragraph& paragraph, const Formats& formats, QPaintDevice& device,
                            double width, const std::function<bool()>& stopped) {
    const double unitsPerPoint = device.logicalDpiY() / 72.0;
    const double tallest = tallestLineEms * pointSize(paragraph.style) * unitsPerPoint;
    if (paragraph.text.size() <= reckonedLength)
        return std::max<qsizetype>(1, paragraph.text.size()) * tallest;
    // Each line is placed at the top, so that the measure itself stays within the fixed point.
    QTextLayout layout(paragraph.text, formats[paragraph.style].font(), &device);
    layout.setTextOption(QTextDocument().defaultTextOption());
    layout.beginLayout();
    double height = 0;
    for (int lines = 1;; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        line.setPosition(QPointF(0, 0));
        height += line.height();
        if (height > maximalReach)
            break;
        if (lines % 1000 == 0 && stopped())
            return std::nullopt;
    }
    layout.endLayout();
    return height;
}

// Fills an empty document with the paragraphs, as the listing's inserts would: the paragraphs of one
// style in one insert, each after a line feed. All in one edit, so that the document is laid out once, as
// the edit ends, instead of again after every insert.
void fill(QTextDocument& document, const std::vector<Paragraph>& paragraphs, const Formats& formats) {
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    QString text;
    std::optional<Style> style;
    const auto flush = [&] {
        if (style && !text.isEmpty())
            cursor.insertText(text, formats[*style]);
        text.clear();
    };
    for (std::size_t index = 0; index < paragraphs.size(); ++index) {
        const Paragraph& paragraph = paragraphs[index];
        if (style != paragraph.style) {
            flush();
            style = paragraph.style;
        }
        if (index == 0) {
            if (paragraph.ownFormat)
                cursor.setBlockCharFormat(formats[paragraph.style]);
        } else {
            text += u'\n';
        }
        text += paragraph.text;
    }
    flush();
    cursor.endEditBlock();
}

// The lines of a laid-out run, page by page. A line is on the page its top is on: the page height is one
// the layout's fixed point holds exactly, so a line it moved to the next page has its top on that page's
// edge, not a hair above it.
class RunLines {
public:
    RunLines(QTextDocument& document, double pageHeight)
        : m_document(document), m_pageHeight(pageHeight), m_block(document.begin()) {}

    // The page of the run's last line.
    int lastPage() const {
        const QTextLayout* layout = m_document.lastBlock().layout();
        return layout->lineCount() == 0 ? 0 : pageOf(top(*layout, layout->lineCount() - 1));
    }

    // Draws the lines of the page, from the first one not drawn yet, into the printable area at the
    // painter's origin. False when it met a line that reaches past the page's foot below others, as the
    // layout may leave one: that line and the rest belong on the next page, laid out from its top.
    bool draw(QPainter& painter, const QRectF& area, int page) {
        const QRectF pageRect = area.translated(0, page * m_pageHeight);
        painter.save();
        painter.translate(0, -pageRect.top());
        painter.setClipRect(pageRect);
        painter.setPen(Qt::black);
        bool whole = true;
        bool first = true;
        for (; m_block.isValid() && whole; m_block = m_block.next(), m_line = 0) {
            const QTextLayout* layout = m_block.layout();
            for (; m_line < layout->lineCount(); ++m_line) {
                const QTextLine line = layout->lineAt(m_line);
                const double lineTop = top(*layout, m_line);
                if (pageOf(lineTop) > page)
                    break;
                // A line taller than what is left of a page at its top stays, as it would on any page.
                if (!first && lineTop + line.height() > pageRect.bottom()) {
                    whole = false;
                    break;
                }
                line.draw(&painter, layout->position());
                first = false;
            }
            if (m_line < layout->lineCount())
                break;
        }
        painter.restore();
        return whole;
    }

    // The paragraphs from the first line not drawn on: the first of them from that line's text on.
    std::vector<Paragraph> rest(std::vector<Paragraph>& run) const {
        std::vector<Paragraph> rest;
        if (!m_block.isValid())
            return rest;
        for (auto index = std::size_t(m_block.blockNumber()); index < run.size(); ++index)
            rest.push_back(std::move(run[index]));
        const QTextLayout* layout = m_block.layout();
        if (const int start = m_line < layout->lineCount() ? layout->lineAt(m_line).textStart() : 0;
            start > 0)
            rest.front().text.remove(0, start);
        return rest;
    }

private:
    static double top(const QTextLayout& layout, int line) {
        return layout.position().y() + layout.lineAt(line).y();
    }
    int pageOf(double top) const { return int(std::floor(top / m_pageHeight)); }

    QTextDocument& m_document;
    double m_pageHeight;
    QTextBlock m_block;
    int m_line = 0;
};

QString entryName(const Paragraph& paragraph) {
    QString title = paragraph.book && paragraph.book->title ? paragraph.book->title->simplified()
                                                            : paragraph.text.left(200).simplified();
    if (title.size() > 60)
        title = title.left(59) + u'…';
    return title;
}

// Qt writes each page's media box in whole points (A4 as 595 x 842), with the content placed from the
// box's top edge. The listing's paper is 595.2 x 841.8 points: the box keeps its top edge and loses
// 0.2 points at the bottom, so the content keeps its place. The new box is padded with spaces to the
// old one's length, which keeps the file's cross-reference offsets valid; a box that would not fit is
// left as written.
void fitMediaBoxes(QByteArray& pdf, double width, double height) {
    static const QByteArray opening = "/MediaBox [0 0 ";
    for (qsizetype at = pdf.indexOf(opening); at >= 0; at = pdf.indexOf(opening, at + 1)) {
        const qsizetype close = pdf.indexOf(']', at);
        if (close < 0)
            return;
        const QList<QByteArray> corner = pdf.mid(at + opening.size(), close - at - opening.size()).split(' ');
        bool valid = false;
        const double top = corner.size() == 2 ? corner[1].toDouble(&valid) : 0;
        if (!valid || top <= height)
            continue;
        QByteArray replacement = "/MediaBox [0 " + QByteArray::number(top - height, 'f', 1) + ' ' +
                                 QByteArray::number(width, 'f', 1) + ' ' + QByteArray::number(top, 'f', 1);
        const qsizetype length = close + 1 - at;
        if (replacement.size() + 1 > length)
            continue;
        replacement.append(QByteArray(length - replacement.size() - 1, ' ')).append(']');
        pdf.replace(at, length, replacement);
    }
}

} // namespace

QString BookPdfWriter::details(const Book& book, const std::optional<QTimeZone>& zone) {
    QStringList parts;
    if (const auto authors = book.authors())
        parts.append(*authors);
    if (book.publisher)
        parts.append(*book.publisher);
    if (book.releaseDate && book.releaseDate->isValid())
        parts.append(QString::number(FileDateFormat::year(*book.releaseDate, zone)));
    return parts.join(QStringLiteral(", "));
}

platform::Result<QByteArray> BookPdfWriter::render(const QList<Book>& books,
                                                   const std::optional<QTimeZone>& zone,
                                                   const StopRequest& stop, double runShare,
                                                   Layouts* layouts) {
    const double runReach = std::clamp(runShare, 0.0, 0.7) * layoutLimit;
    const auto stopped = [&stop] { return stop && stop(); };
    const auto cannotLayOut = [](const QString& why) {
        return platform::fail(platform::Error(LocalExportServiceError::cannotLayOutPdf, why));
    };
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setCreator(QString());
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(marginPoints, marginPoints, marginPoints, marginPoints),
                                         QPageLayout::Point));

        // The printable area in device units; the painter's origin is its top-left corner. Qt's page
        // is A4 in whole points; the area is adjusted to the margins on the listing's own paper.
        const QSizeF written = writer.pageLayout().fullRect(QPageLayout::Point).size();
        const double unitsPerPoint = writer.resolution() / 72.0;
        // The height is cut to what the layout's fixed point holds exactly (a sixty-fourth of a unit at
        // most): its page edges, which it reckons in that fixed point, then lie where the drawing takes them
        // to be on every page of a run, instead of drifting up from them by as much as a unit every
        // sixty-four pages.
        const QRectF area(
            QPointF(0, 0),
            QSizeF(
                writer.width() + (paperWidthPoints - written.width()) * unitsPerPoint,
                std::floor((writer.height() + (paperHeightPoints - written.height()) * unitsPerPoint) * 64) /
                    64));

        QPainter painter;
        if (!painter.begin(&writer))
            return cannotLayOut(Localized::string(QStringLiteral("PdfCannotDraw")));

        const Formats formats;
        Listing listing(books, zone);
        std::vector<Paragraph> carried;
        bool firstPage = true;
        for (bool last = false; !last;) {
            if (stopped())
                return platform::fail(LocalExportServiceError::stopped);
            // The lines carried over fill at most a page; the new paragraphs may reach runReach together,
            // and every run takes at least one (which may reach maximalReach alone), so the listing moves
            // on.
            std::vector<Paragraph> run = std::move(carried);
            carried.clear();
            double reached = 0;
            for (bool added = false;;) {
                Paragraph* next = listing.peek();
                if (!next) {
                    last = true;
                    break;
                }
                if (next->reach < 0) {
                    const auto measured = reach(*next, formats, writer, area.width(), stopped);
                    if (!measured)
                        return platform::fail(LocalExportServiceError::stopped);
                    next->reach = *measured;
                }
                if (next->reach > maximalReach)
                    return cannotLayOut(
                        Localized::format(QStringLiteral("PdfEntryTooLong"), {entryName(*next)}));
                if (added && reached + next->reach > runReach)
                    break;
                reached += next->reach;
                run.push_back(listing.take());
                added = true;
                if (run.size() % paragraphsBetweenAsks == 0 && stopped())
                    return platform::fail(LocalExportServiceError::stopped);
            }

            QTextDocument document;
            document.setDocumentMargin(0);
            document.documentLayout()->setPaintDevice(&writer);
            document.setPageSize(area.size());
            // Laid out once, as it is filled in one edit.
            fill(document, run, formats);
            if (layouts)
                ++layouts->runs;
            const int pages = std::max(1, document.pageCount());
            // Each paragraph is a block; anything else would carry the wrong lines over.
            if (std::size_t(document.blockCount()) != run.size())
                return cannotLayOut(Localized::string(QStringLiteral("PdfCannotDraw")));

            // The last page of a run that the listing goes on after is laid out again by the next run, from
            // its first line; so is a page from a line that the layout left across its foot on.
            RunLines lines(document, area.height());
            const int finished = last ? std::max(pages, lines.lastPage() + 1) : lines.lastPage();
            bool whole = true;
            for (int page = 0; page < finished && whole; ++page) {
                if (stopped())
                    return platform::fail(LocalExportServiceError::stopped);
                if (!firstPage && !writer.newPage())
                    return cannotLayOut(Localized::string(QStringLiteral("PdfCannotDraw")));
                firstPage = false;
                whole = lines.draw(painter, area, page);
            }
            if (!whole && layouts)
                ++layouts->pagesCutByTheDrawing;
            if (!last || !whole) {
                carried = lines.rest(run);
                last = carried.empty() && last;
            }
        }
        if (!painter.end())
            return cannotLayOut(Localized::string(QStringLiteral("PdfCannotDraw")));
    }
    buffer.close();
    fitMediaBoxes(bytes, paperWidthPoints, paperHeightPoints);
    return bytes;
}

} // namespace shelvara
