#include "app/taxonomy/TagTableViewCell.h"

#include "app/shell/controls/ColorHelpers.h"
#include "app/shell/controls/ScaledFont.h"
#include "kit/model/Colors.h"
#include "platform/core/Localized.h"
#include "platform/ui/SheetModality.h"

#include <QColorDialog>
#include <QConicalGradient>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

namespace shelvara {

namespace {

// A round swatch; a press chooses its colour. It never takes the focus, so the name keeps being typed.
class Swatch : public QWidget {
public:
    Swatch(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) {
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> tapped;
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && tapped)
            tapped();
    }

private:
    QColor m_color;
};

// The rounded background of the name: as wide as the name needs (wider while it is typed into), never
// wider than the row gives it.
class NameBackground : public QWidget {
public:
    NameBackground(QLineEdit* field, QWidget* parent) : QWidget(parent), m_field(field) {
        setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    }
    QColor color;
    int minimumTextWidth = 0;

    QSize sizeHint() const override {
        const QFontMetrics metrics(m_field->font());
        const QString text = m_field->text().isEmpty() ? m_field->placeholderText() : m_field->text();
        const int width = std::max(minimumTextWidth, metrics.horizontalAdvance(text) + 8);
        const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
        return QSize(width + margins.left() + margins.right() + 14, m_field->sizeHint().height() + 4);
    }
    QSize minimumSizeHint() const override { return QSize(60, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color.isValid() ? color : QColor(Qt::transparent));
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }

private:
    QLineEdit* m_field;
};

// The well's face: the chosen colour, or a colour wheel while none is chosen.
QIcon wellIcon(const std::optional<QColor>& color, int size) {
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(1, 1, size - 2, size - 2);
    if (color) {
        painter.setPen(QPen(QColor(0, 0, 0, 60), 1));
        painter.setBrush(*color);
    } else {
        QConicalGradient wheel(box.center(), 90);
        for (int step = 0; step <= 6; ++step)
            wheel.setColorAt(step / 6.0, QColor::fromHsv((step * 60) % 360, 220, 240));
        painter.setPen(Qt::NoPen);
        painter.setBrush(wheel);
    }
    painter.drawEllipse(box);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

const std::vector<QColor>& TagTableViewCell::swatchColors() {
    // Nine hues in three shades each, light to dark, ending with the greys.
    static const std::vector<QColor> colors = {
        QColor(255, 59, 48),   QColor(192, 57, 43),   QColor(120, 28, 28),  // reds
        QColor(255, 149, 0),   QColor(211, 84, 0),    QColor(135, 75, 20),  // oranges
        QColor(255, 204, 0),   QColor(212, 172, 13),  QColor(154, 125, 10), // yellows
        QColor(52, 199, 89),   QColor(30, 132, 73),   QColor(20, 90, 50),   // greens
        QColor(48, 176, 199),  QColor(20, 143, 119),  QColor(14, 98, 110),  // teals
        QColor(0, 122, 255),   QColor(41, 98, 180),   QColor(31, 58, 147),  // blues
        QColor(175, 82, 222),  QColor(108, 52, 131),  QColor(88, 86, 214),  // purples
        QColor(255, 45, 85),   QColor(236, 112, 160), QColor(162, 132, 94), // pinks, brown
        QColor(174, 174, 178), QColor(99, 99, 102),   QColor(44, 62, 80),   // greys
    };
    return colors;
}

TagTableViewCell::TagTableViewCell(QWidget* parent) : InsertTableViewCell(parent) {
    // The name field moves onto its rounded background.
    QLineEdit* field = insertTextField();
    field->setFont(ScaledFont::preferred(ScaledFont::TextStyle::headline));
    auto* background = new NameBackground(field, this);
    background->setObjectName(QStringLiteral("tagView"));
    background->color = Colors::darkGreen();
    m_tagView = background;
    auto* inner = new QHBoxLayout(m_tagView);
    inner->setContentsMargins(8, 2, 8, 2);
    // The layout hands back the field's old place, which is the caller's to delete.
    delete rowLayout()->replaceWidget(field, m_tagView);
    inner->addWidget(field);
    const int fieldIndex = rowLayout()->indexOf(m_tagView);
    rowLayout()->setStretch(fieldIndex, 0);
    rowLayout()->insertStretch(fieldIndex + 1, 1);
    connect(field, &QLineEdit::textChanged, m_tagView, [this] { m_tagView->updateGeometry(); });

    // The palette: the colour well, then the swatches, in rows of paletteColumns.
    m_colorView = new QWidget(this);
    m_colorView->setObjectName(QStringLiteral("colorView"));
    auto* paletteLayout = new QHBoxLayout(m_colorView);
    // The palette shows in editing mode only, where the selection image is hidden: it lines up with the name.
    paletteLayout->setContentsMargins(0, 0, 0, 4);
    m_stackView = new QWidget(m_colorView);
    m_stackView->setObjectName(QStringLiteral("stackView"));
    m_grid = new QGridLayout(m_stackView);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(6);
    paletteLayout->addWidget(m_stackView);
    paletteLayout->addStretch(1);

    m_colorWell = new QToolButton(m_stackView);
    m_colorWell->setObjectName(QStringLiteral("colorWell"));
    m_colorWell->setFixedSize(swatchSize + 6, swatchSize + 6);
    m_colorWell->setIconSize(QSize(swatchSize, swatchSize));
    m_colorWell->setIcon(wellIcon(std::nullopt, swatchSize));
    m_colorWell->setAutoRaise(true);
    m_colorWell->setFocusPolicy(Qt::NoFocus);
    m_colorWell->setToolTip(platform::Localized::string(QStringLiteral("OtherColor")));
    connect(m_colorWell, &QToolButton::clicked, this, [this] { openColorDialog(); });
    m_grid->addWidget(m_colorWell, 0, 0, Qt::AlignCenter);

    int position = 1;
    for (const QColor& color : swatchColors()) {
        auto* swatch = new Swatch(color, m_stackView);
        swatch->setObjectName(QStringLiteral("color%1").arg(position));
        configureSwatch(swatch);
        m_swatches.push_back(swatch);
        m_grid->addWidget(swatch, position / paletteColumns, position % paletteColumns, Qt::AlignCenter);
        ++position;
    }
    static_cast<QVBoxLayout*>(layout())->addWidget(m_colorView);
    m_colorView->hide();
    applyFieldStyle();
}

void TagTableViewCell::configureSwatch(QWidget* swatch) {
    swatch->setFixedSize(swatchSize, swatchSize);
    if (auto* round = dynamic_cast<Swatch*>(swatch))
        round->tapped = [this, swatch] { colorDidTap(swatch); };
}

bool TagTableViewCell::isPaletteVisible() const {
    return !m_colorView->isHidden();
}

void TagTableViewCell::configure(const InsertItem& item, bool selectionEnabled) {
    InsertTableViewCell::configure(item, selectionEnabled);
    showColor(item.color());
    m_tagView->updateGeometry();
}

void TagTableViewCell::prepareForReuse() {
    InsertTableViewCell::prepareForReuse();
    m_colorView->hide();
}

void TagTableViewCell::showColor(const std::optional<QColor>& color) {
    auto* background = static_cast<NameBackground*>(m_tagView);
    background->color = color.value_or(QColor());
    // White text on a dark colour, black on a light one (and without a colour).
    const QColor text = color && isDark(*color) ? QColor(Qt::white) : QColor(Qt::black);
    QPalette palette = insertTextField()->palette();
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, QColor(text.red(), text.green(), text.blue(), 150));
    insertTextField()->setPalette(palette);
    m_tagView->update();
}

void TagTableViewCell::didChooseColor(const QColor& color) {
    auto& tag = item();
    if (!tag)
        return;
    tag->setColor(color);
    showColor(tag->color());
    if (delegate)
        delegate->itemDidChange(*this, *tag);
}

void TagTableViewCell::colorDidTap(QWidget* swatch) {
    auto* round = dynamic_cast<Swatch*>(swatch);
    if (round && round->color().isValid())
        didChooseColor(round->color());
}

void TagTableViewCell::colorWellChanged(const std::optional<QColor>& color) {
    if (!color || !color->isValid())
        return;
    m_wellColor = color;
    m_colorWell->setIcon(wellIcon(m_wellColor, swatchSize));
    didChooseColor(*color);
}

void TagTableViewCell::openColorDialog() {
    const QColor initial =
        m_wellColor.value_or(item() ? item()->color().value_or(Colors::darkGreen()) : Colors::darkGreen());
    // Over the sheet as a sheet is, without an event loop of its own: the program can still be quit from
    // its window while the colour is chosen.
    auto* dialog = new QColorDialog(initial, window());
    dialog->setWindowTitle(platform::Localized::string(QStringLiteral("TagColor")));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    platform::SheetModality::cover(dialog);
    connect(dialog, &QColorDialog::colorSelected, this, [this](const QColor& chosen) {
        if (chosen.isValid())
            colorWellChanged(chosen);
    });
    dialog->show();
}

void TagTableViewCell::setPaletteVisible(bool visible) {
    if (m_colorView->isHidden() == !visible)
        return;
    m_colorView->setVisible(visible);
    if (delegate)
        delegate->heightDidChange(*this);
}

void TagTableViewCell::textFieldDidBeginEditing() {
    setPaletteVisible(true);
}

void TagTableViewCell::textFieldDidEndEditing() {
    setPaletteVisible(false);
}

void TagTableViewCell::applyFieldStyle() {
    // The rounded background is the field's look; in editing mode a thin light border marks it editable.
    const bool framed = editingMode && isTextEditable;
    const QString style =
        QStringLiteral("QLineEdit { border: none; background: transparent; padding: 2px 0px; }");
    if (insertTextField()->styleSheet() != style)
        insertTextField()->setStyleSheet(style);
    if (auto* background = static_cast<NameBackground*>(m_tagView)) {
        background->minimumTextWidth = framed ? 160 : 0;
        background->updateGeometry();
    }
}

} // namespace shelvara
