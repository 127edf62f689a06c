#pragma once
// The logic of the import screen: the picked CSV file, its column names and the column chosen for each of
// the seventeen book fields (first matched from the column names, then changed by the user one field at a
// time), and the import itself, which runs off the main thread behind the loading indicator and ends in
// an alert with the counts or the error.

#include "app/settings/DocumentPickerDelegate.h"
#include "app/settings/ImportPresenterProtocol.h"
#include "app/settings/SelectHeaderPresenterDelegate.h"
#include "kit/transfer/ImportHeaders.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

namespace shelvara {

class ImportService;
class Importing;

class ImportPresenter : public ImportPresenterProtocol,
                        public SelectHeaderPresenterDelegate,
                        public DocumentPickerDelegate,
                        public std::enable_shared_from_this<ImportPresenter> {
public:
    ImportPresenter(std::shared_ptr<ImportService> importService, std::shared_ptr<Importing> coordinator);

    void attach(const std::shared_ptr<ImportViewProtocol>& view) override;
    void detachView() override;
    void selectFile() override;
    void didSelect(const ImportItem& item) override;
    void importDidTap() override;

    // SelectHeaderPresenterDelegate
    void didSelect(const std::optional<QString>& header, ImportHeaderItem item) override;

    // DocumentPickerDelegate: the first file is read, checked and its columns matched.
    void didPickDocuments(const QList<QUrl>& urls) override;
    void documentPickerWasCancelled() override;

    const std::optional<QByteArray>& file() const { return m_file; }
    const std::optional<QString>& fileName() const { return m_fileName; }
    const ImportHeaders& importHeaders() const { return m_importHeaders; }
    const QStringList& headers() const { return m_headers; }
    const QList<ImportItem>& items() const { return m_items; }

private:
    void setFile(std::optional<QByteArray> file);
    void loadItems();
    void reloadView();
    void importFile(const QByteArray& data);
    void showImportError(const QString& detail = {});
    void showImportResult(qint64 total, qint64 success, qint64 failure);

    std::weak_ptr<ImportViewProtocol> m_view;
    std::shared_ptr<ImportService> m_importService;
    std::shared_ptr<Importing> m_coordinator;
    std::optional<QByteArray> m_file;
    std::optional<QString> m_fileName;
    ImportHeaders m_importHeaders;
    QStringList m_headers;
    QList<ImportItem> m_items;
};

} // namespace shelvara
