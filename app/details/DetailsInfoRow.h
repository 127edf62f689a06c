#pragma once
// The row of small cards under the series strip: the year, the language and the page count, each a grey
// caption over its value, sharing the width. An absent or empty value hides its card; the row hides while
// all three are hidden.

#include <QString>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace shelvara {

class DetailsInfoRow : public QWidget {
    Q_OBJECT
public:
    explicit DetailsInfoRow(QWidget* parent = nullptr);

    QWidget* yearContainerView() const { return m_yearContainerView; }
    QWidget* languageContainerView() const { return m_languageContainerView; }
    QWidget* pagesContainerView() const { return m_pagesContainerView; }
    QLabel* yearLabel() const { return m_yearLabel; }
    QLabel* languageLabel() const { return m_languageLabel; }
    QLabel* pagesLabel() const { return m_pagesLabel; }

    void setYear(const std::optional<QString>& year);
    void setLanguage(const std::optional<QString>& language);
    void setPages(const std::optional<QString>& pages);

private:
    QWidget* makeTile(const char* key, QLabel*& value);
    void setTile(QLabel* label, QWidget* tile, const std::optional<QString>& value);

    QHBoxLayout* m_layout;
    QWidget* m_yearContainerView = nullptr;
    QWidget* m_languageContainerView = nullptr;
    QWidget* m_pagesContainerView = nullptr;
    QLabel* m_yearLabel = nullptr;
    QLabel* m_languageLabel = nullptr;
    QLabel* m_pagesLabel = nullptr;
};

} // namespace shelvara
