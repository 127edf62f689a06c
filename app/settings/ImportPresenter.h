#pragma once
// The logic of the import screen: the picked CSV file (read, decoded and checked off the main thread
// behind the loading indicator), its column names and the column chosen for each of the seventeen book
// fields (first matched from the column names, then changed by the user one field at a time), and the
// import itself, which runs off the main thread behind the loading indicator and ends in an alert with
// the counts and the rows left out, or the error.

#include "app/settings/DocumentPickerDelegate.h"
#include "app/settings/ImportPresenterProtocol.h"
#include "app/settings/SelectHeaderPresenterDelegate.h"
#include "kit/model/ImportResponse.h"
#include "kit/transfer/ImportHeaders.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>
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

    // DocumentPickerDelegate: the first file is read and checked on a background queue (its column names
    // found by the import service there), then its columns are matched.
    void didPickDocuments(const QList<QUrl>& urls) override;
    void documentPickerWasCancelled() override;

    const std::optional<QByteArray>& file() const { return m_file; }
    const std::optional<QString>& fileName() const { return m_fileName; }
    const ImportHeaders& importHeaders() const { return m_importHeaders; }
    const QStringList& headers() const { return m_headers; }
    const QList<ImportItem>& items() const { return m_items; }
    // A picked file is being read.
    bool isReadingFile() const { return m_readingFile; }

private:
    // A picked file as read off the main thread.
    struct PickedFile {
        enum class Failure { none, cannotOpen, cannotRead, notCsv, noService };
        Failure failure = Failure::none;
        QString detail;
        QString name;
        QByteArray contents;
        QStringList headers;
    };
    static PickedFile readPickedFile(const QUrl& url, const std::shared_ptr<ImportService>& service);
    void didReadPickedFile(const std::shared_ptr<const PickedFile>& picked, quint64 pick);
    void setFile(std::optional<QByteArray> file);
    void loadItems();
    void reloadView();
    void importFile(const QByteArray& data);
    void showImportError(const QString& detail = {});
    void showImportResult(const ImportResponse& response);

    std::weak_ptr<ImportViewProtocol> m_view;
    std::shared_ptr<ImportService> m_importService;
    std::shared_ptr<Importing> m_coordinator;
    std::optional<QByteArray> m_file;
    std::optional<QString> m_fileName;
    ImportHeaders m_importHeaders;
    QStringList m_headers;
    QList<ImportItem> m_items;
    quint64 m_picks = 0;
    bool m_readingFile = false;
};

} // namespace shelvara
