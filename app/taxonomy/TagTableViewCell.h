#pragma once
// The row of the tag list: the editable row with the tag's colour. The name sits on a rounded background
// in the tag's colour (white text on a dark colour, black on a light one), and while the name is being
// typed a palette opens below it: a colour well (the full colour dialog, without transparency) followed by
// 27 round swatches. Choosing a colour recolours the row at once and reports the changed tag to the screen.

#include "app/taxonomy/InsertTableViewCell.h"

#include <QColor>
#include <vector>

class QGridLayout;
class QToolButton;

namespace shelvara {

class TagTableViewCell : public InsertTableViewCell {
    Q_OBJECT
public:
    static constexpr int swatchCount = 27;
    static constexpr int swatchSize = 26;
    static constexpr int paletteColumns = 14;

    explicit TagTableViewCell(QWidget* parent = nullptr);

    // The swatches' colours, in palette order.
    static const std::vector<QColor>& swatchColors();

    QWidget* tagView() const { return m_tagView; }
    QWidget* colorView() const { return m_colorView; }
    QWidget* stackView() const { return m_stackView; }
    QToolButton* colorWell() const { return m_colorWell; }
    const std::vector<QWidget*>& swatches() const { return m_swatches; }
    bool isPaletteVisible() const;

    void configure(const InsertItem& item, bool selectionEnabled) override;
    void prepareForReuse() override;
    // The row's tag takes the colour; the row shows it and the delegate hears of the changed tag.
    void didChooseColor(const QColor& color);
    // A swatch was tapped: its colour is chosen.
    void colorDidTap(QWidget* swatch);
    // The colour well's value changed: its colour is chosen, when it has one.
    void colorWellChanged(const std::optional<QColor>& color);

protected:
    void textFieldDidBeginEditing() override;
    void textFieldDidEndEditing() override;
    void applyFieldStyle() override;

private:
    void showColor(const std::optional<QColor>& color);
    void setPaletteVisible(bool visible);
    void openColorDialog();
    void configureSwatch(QWidget* swatch);

    QWidget* m_tagView = nullptr;
    QWidget* m_colorView = nullptr;
    QWidget* m_stackView = nullptr;
    QGridLayout* m_grid = nullptr;
    QToolButton* m_colorWell = nullptr;
    std::optional<QColor> m_wellColor;
    std::vector<QWidget*> m_swatches;
};

} // namespace shelvara
