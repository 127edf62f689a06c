#include "app/settings/ImportPresenter.h"
#include "app/shell/flow/OnMain.h"

#include "app/settings/ImportViewProtocol.h"
#include "app/settings/Importing.h"
#include "app/settings/SettingsStyle.h"
#include "kit/transfer/CsvImportFile.h"
#include "kit/transfer/ImportService.h"
#include "platform/core/Localized.h"
#include "platform/core/LongWork.h"
#include "platform/core/ProtectedFiles.h"
#include "platform/core/TerminationSignals.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/store/StoreWriteGate.h"

#include <QFile>
#include <QFileInfo>
#include <array>

namespace shelvara {

namespace {

using platform::AlertAction;
using platform::Localized;

struct FieldRow {
    const char* id;
    ImportHeaderItem item;
    std::optional<QString> ImportHeaders::*field;
};

// The rows in the order the screen shows them, each with the column choice it shows and changes.
constexpr std::array<FieldRow, 17> fieldRows{{
    {"titleImportItem", ImportHeaderItem::title, &ImportHeaders::title},
    {"isbn10ImportItem", ImportHeaderItem::isbn10, &ImportHeaders::isbn10},
    {"isbn13ImportItem", ImportHeaderItem::isbn13, &ImportHeaders::isbn13},
    {"googleIdImportItem", ImportHeaderItem::googleId, &ImportHeaders::googleId},
    {"goodreadImportItem", ImportHeaderItem::goodread, &ImportHeaders::goodreadId},
    {"authorListImportItem", ImportHeaderItem::authorList, &ImportHeaders::authorList},
    {"languageImportItem", ImportHeaderItem::language, &ImportHeaders::language},
    {"categoriesImportItem", ImportHeaderItem::categories, &ImportHeaders::categories},
    {"publisherImportItem", ImportHeaderItem::publisher, &ImportHeaders::publisher},
    {"releaseDateImportItem", ImportHeaderItem::releaseDate, &ImportHeaders::releaseDate},
    {"descriptionImportItem", ImportHeaderItem::description, &ImportHeaders::description},
    {"ratingImportItem", ImportHeaderItem::rating, &ImportHeaders::rating},
    {"pagesImportItem", ImportHeaderItem::pages, &ImportHeaders::pages},
    {"personalCommentImportItem", ImportHeaderItem::personalComment, &ImportHeaders::personalComment},
    {"readingStatusImportItem", ImportHeaderItem::readingStatus, &ImportHeaders::readState},
    {"startReadDateImportItem", ImportHeaderItem::startedDate, &ImportHeaders::dateStartRead},
    {"endReadDateImportItem", ImportHeaderItem::finishedDate, &ImportHeaders::dateEndRead},
}};

} // namespace

ImportPresenter::ImportPresenter(std::shared_ptr<ImportService> importService,
                                 std::shared_ptr<Importing> coordinator)
    : m_importService(std::move(importService)), m_coordinator(std::move(coordinator)) {}

void ImportPresenter::attach(const std::shared_ptr<ImportViewProtocol>& view) {
    m_view = view;
    setFile(std::nullopt);
    loadItems();
}

void ImportPresenter::detachView() {
    m_view.reset();
}

void ImportPresenter::setFile(std::optional<QByteArray> file) {
    m_file = std::move(file);
    if (auto view = m_view.lock())
        view->setImportEnabled(m_file.has_value());
}

void ImportPresenter::loadItems() {
    QList<ImportItem> items;
    for (const FieldRow& row : fieldRows)
        items.append(ImportItem(QLatin1String(row.id), row.item, Localized::string(rawValue(row.item)),
                                m_importHeaders.*row.field, settingsText("SelectHeaderPlaceholder")));
    m_items = std::move(items);
    reloadView();
}

void ImportPresenter::reloadView() {
    const ImportItem selectItem(QStringLiteral("select"), std::nullopt, settingsText("File"), m_fileName,
                                settingsText("SelectFile"));
    if (auto view = m_view.lock())
        view->show(selectItem, m_file ? m_items : QList<ImportItem>());
}

void ImportPresenter::selectFile() {
    if (m_coordinator)
        m_coordinator->showDocumentPicker(shared_from_this());
}

void ImportPresenter::documentPickerWasCancelled() {
    if (m_coordinator)
        m_coordinator->dismissDocumentPicker();
}

void ImportPresenter::didPickDocuments(const QList<QUrl>& urls) {
    if (urls.isEmpty()) {
        if (m_coordinator)
            m_coordinator->dismissDocumentPicker();
        return;
    }
    const QUrl url = urls.first();
    const QFileInfo info(url.toLocalFile());
    // The reader refuses larger files anyway; they are not read into memory to learn that.
    if (info.size() > CsvImportFile::maximumFileBytes) {
        if (auto view = m_view.lock())
            view->showAlert(settingsText("ImportErrorTitle"),
                            settingsText("ImportFileTooLargeMessage")
                                .arg(info.fileName())
                                .arg(CsvImportFile::maximumFileBytes / (1024 * 1024)),
                            {AlertAction::make(settingsText("Ok"), AlertAction::Style::defaultStyle)},
                            platform::AlertStyle::alert);
        return;
    }
    // Reading and decoding a file of up to 256 MiB takes a while: it happens off the GUI thread, behind
    // the loading indicator. A later pick replaces one still being read.
    const quint64 pick = ++m_picks;
    m_readingFile = true;
    std::weak_ptr<ImportPresenter> weak = weak_from_this();
    const std::shared_ptr<ImportService> service = m_importService;
    auto read = [weak, service, url, pick] {
        platform::DispatchQueue::global(platform::QualityOfService::userInitiated)
            .async([weak, service, url, pick] {
                auto picked = std::make_shared<const PickedFile>(readPickedFile(url, service));
                onMain(weak, [picked, pick](ImportPresenter& self) { self.didReadPickedFile(picked, pick); });
            });
    };
    if (auto view = m_view.lock())
        view->showLoading(read);
    else
        read();
}

ImportPresenter::PickedFile ImportPresenter::readPickedFile(const QUrl& url,
                                                            const std::shared_ptr<ImportService>& service) {
    // A file that does not come (a hung network mount, a pipe) holds this up for as long as it does not.
    const platform::LongWork::Scope named("the reading of the file to import");
    PickedFile picked;
    const QString path = url.toLocalFile();
    // The library's own files are never opened here: closing the file again would drop the locks that the
    // store holds on it.
    if (url.isLocalFile() && platform::ProtectedFiles::contains(path)) {
        picked.failure = PickedFile::Failure::cannotOpen;
        picked.detail = settingsText("ImportFileIsLibrary").arg(QFileInfo(path).fileName());
        return picked;
    }
    QFile file(path);
    if (!url.isLocalFile() || !file.open(QIODevice::ReadOnly)) {
        picked.failure = PickedFile::Failure::cannotOpen;
        picked.detail =
            settingsText("ImportFileUnreadable").arg(QFileInfo(path).fileName(), file.errorString());
        return picked;
    }
    QByteArray contents = file.readAll();
    // Asked to end meanwhile, the program does not decode what it read: nobody is left to import it.
    if (platform::TerminationSignals::received()) {
        picked.failure = PickedFile::Failure::noService;
        return picked;
    }
    if (file.error() != QFileDevice::NoError) {
        picked.failure = PickedFile::Failure::cannotRead;
        picked.detail =
            settingsText("ImportFileUnreadable").arg(QFileInfo(path).fileName(), file.errorString());
        return picked;
    }
    picked.name = url.fileName();
    // A name test, not a content test: a file named "books.csv.txt" passes, "BOOKS.CSV" does not.
    if (!picked.name.contains(QLatin1String(".csv"))) {
        picked.failure = PickedFile::Failure::notCsv;
        return picked;
    }
    if (!service) {
        picked.failure = PickedFile::Failure::noService;
        return picked;
    }
    const auto headers = service->csvHeaders(contents);
    if (!headers) {
        picked.failure = PickedFile::Failure::notCsv;
        picked.detail = headers.error().message();
        return picked;
    }
    picked.headers = *headers;
    picked.contents = std::move(contents);
    return picked;
}

void ImportPresenter::didReadPickedFile(const std::shared_ptr<const PickedFile>& picked, quint64 pick) {
    auto apply = [weak = weak_from_this(), picked, pick] {
        auto self = weak.lock();
        if (!self || pick != self->m_picks)
            return;
        self->m_readingFile = false;
        switch (picked->failure) {
        case PickedFile::Failure::none:
            self->m_headers = picked->headers;
            self->setFile(picked->contents);
            self->m_fileName = picked->name;
            self->m_importHeaders = self->m_importService->fillImportHeaders(self->m_headers);
            self->loadItems();
            return;
        case PickedFile::Failure::cannotOpen:
            if (self->m_coordinator)
                self->m_coordinator->dismissDocumentPicker();
            self->showImportError(picked->detail);
            return;
        case PickedFile::Failure::cannotRead:
        case PickedFile::Failure::notCsv:
            self->showImportError(picked->detail);
            return;
        case PickedFile::Failure::noService:
            return;
        }
    };
    auto view = m_view.lock();
    if (!view) {
        apply();
        return;
    }
    // The alert or the field rows come once the loading indicator has gone.
    view->hideLoading([apply] { platform::DispatchQueue::main().async(apply); });
}

void ImportPresenter::didSelect(const ImportItem& item) {
    if (!item.item() || !m_coordinator)
        return;
    m_coordinator->showHeaderSelection(*item.item(), m_headers, item.name, shared_from_this());
}

void ImportPresenter::didSelect(const std::optional<QString>& header, ImportHeaderItem item) {
    for (const FieldRow& row : fieldRows)
        if (row.item == item)
            m_importHeaders.*row.field = header;
    loadItems();
}

void ImportPresenter::importDidTap() {
    if (!m_file)
        return;
    auto view = m_view.lock();
    if (!view)
        return;
    const QByteArray data = *m_file;
    std::weak_ptr<ImportPresenter> weak = weak_from_this();
    view->showLoading([weak, data] {
        if (auto self = weak.lock())
            self->importFile(data);
    });
}

void ImportPresenter::importFile(const QByteArray& data) {
    if (!m_importService)
        return;
    auto self = shared_from_this();
    m_importService->csvImport(data, m_importHeaders, [self](platform::Result<ImportResponse> result) {
        onMain(self, [result = std::move(result)](ImportPresenter& presenter) {
            auto view = presenter.m_view.lock();
            if (!view)
                return;
            std::weak_ptr<ImportPresenter> weak = presenter.weak_from_this();
            // The alert comes once the loading indicator has gone; not once the program is ending, which says
            // on standard error what the import stored, and which an alert would hold up. Nor once the
            // library's file was lost: the program's own alert says so, where it is now, and ends the program;
            // this one would cover it, with the words of the moment the import met the loss.
            view->hideLoading([weak, result] {
                onMain(weak, [result](ImportPresenter& self) {
                    if (platform::TerminationSignals::received() || platform::StoreWriteGate::anyLoss())
                        return;
                    if (result)
                        self.showImportResult(*result);
                    else
                        self.showImportError(result.error().message());
                });
            });
        });
    });
}

void ImportPresenter::showImportError(const QString& detail) {
    auto view = m_view.lock();
    if (!view)
        return;
    QString message = settingsText("ImportErrorMessage");
    if (!detail.isEmpty())
        message += QStringLiteral("\n\n") + detail;
    view->showAlert(settingsText("ImportErrorTitle"), message,
                    {AlertAction::make(settingsText("Ok"), AlertAction::Style::defaultStyle)},
                    platform::AlertStyle::alert);
}

void ImportPresenter::showImportResult(const ImportResponse& response) {
    auto view = m_view.lock();
    if (!view)
        return;
    std::weak_ptr<ImportPresenter> weak = weak_from_this();
    QString message = settingsText("ImportSuccessMessage")
                          .arg(QString::number(response.total), QString::number(response.success),
                               QString::number(response.failure));
    // Which rows were left out and why, so that the file can be mended.
    for (const QString& note : response.notes)
        message += QStringLiteral("\n\n") + note;
    view->showAlert(settingsText("ImportSuccessTitle"), message,
                    {AlertAction::make(settingsText("Ok"), AlertAction::Style::defaultStyle,
                                       [weak] {
                                           if (auto self = weak.lock(); self && self->m_coordinator)
                                               self->m_coordinator->finish();
                                       })},
                    platform::AlertStyle::alert);
}

} // namespace shelvara
