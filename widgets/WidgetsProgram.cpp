#include "widgets/WidgetsProgram.h"

#include "kit/persistence/DarwinNotificationCenter.h"
#include "kit/persistence/DataPersistorService.h"
#include "kit/persistence/ProcessKind.h"
#include "platform/core/OutputFileWriter.h"
#include "platform/core/UserDefaults.h"
#include "platform/dispatch/BackgroundThreads.h"
#include "platform/store/SqliteConnection.h"
#include "platform/store/StoreDamage.h"
#include "platform/store/StoreWriteGate.h"
#include "widgets/BookProgressWidget.h"
#include "widgets/BookQuoteWidget.h"
#include "widgets/WidgetBoardPresenter.h"
#include "widgets/WidgetBoardWindow.h"
#include "widgets/WidgetInstanceStore.h"
#include "widgets/WidgetRenderer.h"
#include "widgets/Widgets.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImageWriter>
#include <cstdio>
#include <cstdlib>

namespace shelvara {

namespace {

const QString programName = QStringLiteral("shelvara-widgets");

void complain(const QString& message) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(programName), qPrintable(message.left(500)));
}

platform::Error wrong(const QString& message) {
    return platform::Error::generic(message);
}

// The kind named on the command line: "progress" or "quote".
std::optional<QString> kindNamed(const QString& name) {
    if (name == u"progress")
        return BookProgressWidget::kindName;
    if (name == u"quote")
        return BookQuoteWidget::kindName;
    return std::nullopt;
}

void prepareProgram() {
    setIsAppExtension(true);
    QCoreApplication::setApplicationName(programName);
    QGuiApplication::setDesktopFileName(QStringLiteral("shelvara"));
    platform::UserDefaults::setStandardName(programName);
}

// Opens the library once for the program: nothing when it opens, else why not, which is said on standard
// error (naming the file or folder). The widgets then show their placeholders and do not try again, so that
// the program waits for another program's write at most once, and never brings the library up to date
// after it has said that it cannot open it. The file is left as it is.
std::optional<platform::Error> libraryProblem() {
    // The widgets only read: once the library is current they open it read-only and never wait for a writer.
    // Bringing an older library up to date waits for the writer (SHELVARA_STORE_WAIT_MS).
    platform::SqliteConnection::applyBusyTimeoutSetting();
    const auto opened =
        std::make_shared<DataPersistorService>(DataPersistorService::Access::readOnly)->openStore();
    if (opened)
        return std::nullopt;
    complain(opened.error().message() + u" (the widgets show their placeholders)"_qs);
    return opened.error();
}

// Before the program returns from main(), its application object still there: the damage the widgets met
// is recorded beside the library (another thread may be writing the record), said when it could not be, and
// no thread of the queues runs any more (one that ended while the statics went crashed the process). Work
// that did not end in time ends the process at once, without the destructors of statics that it may use.
int endedInOrder(int status) {
    if (!platform::StoreDamage::waitForRecords(std::chrono::seconds(10)))
        complain(u"the record of the damage found could not be written beside the library in time"_qs);
    if (!platform::BackgroundThreads::end(std::chrono::steady_clock::now() + std::chrono::seconds(5))) {
        complain(u"work did not stop in time as the program ended"_qs);
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace

QString WidgetsProgram::helpText() {
    return QStringLiteral(
        R"(Usage: shelvara-widgets [--frameless]
       shelvara-widgets --render progress|quote --size small|medium|large --out FILE.png [--book ID]
       shelvara-widgets --help

Shows the Shelvara desktop widgets in a small window, one tile per widget: the reading progress of a book
(small or medium) and a quote from a book (medium or large). Each follows the book chosen for it (right
click, Choose Book…) or else the most recently updated book of the library, and redraws as soon as the
application or shelvara-intents saves a change. A click opens the book in the application. The window's
menu (right click) adds and removes widgets; they are kept in the program's preferences.

Options
  --frameless        a window without frame or background; drag a tile to move it
  --render KIND      write one entry of the widget (progress or quote) to a PNG file and end
  --size SIZE        with --render: small or medium for progress, medium or large for quote
  --out FILE         with --render: the PNG file to write (twice the widget's size in points: a small
                     widget is 340 x 340 pixels); a new file, or a regular file that it replaces. A
                     folder, symbolic link, FIFO, socket or device at FILE is refused and left alone.
  --book ID          with --render: the book to show, by its identifier, ISBN-10, ISBN-13, Google Books or
                     Goodreads identifier (default: the most recently updated book). A book that is not in
                     the library shows the stand-by entry.
  --help             this text

A library that cannot be opened (damaged, another program's, written by a newer Shelvara) is left as it is;
the widgets show their placeholders and the reason is printed.

Exit status: 0 done, 1 the picture cannot be written (or is refused) or shows the placeholder of a library
that cannot be opened or was found damaged, 2 wrong arguments.

Environment
  SHELVARA_GROUP_CONTAINER  the library's folder (default $XDG_DATA_HOME/shelvara/
                            group.com.quandrel.shelvara.coredata)
  SHELVARA_CONFIG_DIR       the preferences folder (default $XDG_CONFIG_HOME/shelvara)
  SHELVARA_STORE_WAIT_MS    how long to wait for another program's write when a library an older Shelvara
                            made is brought up to date (default 20000))");
}

platform::Result<WidgetsProgram::Options> WidgetsProgram::parse(const QStringList& arguments) {
    Options options;
    std::optional<QString> size;
    bool haveOutput = false;
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        const QString& argument = arguments[index];
        auto value = [&]() -> std::optional<QString> {
            if (index + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++index];
        };
        if (argument == u"--help" || argument == u"-h") {
            options.help = true;
        } else if (argument == u"--frameless") {
            options.frameless = true;
        } else if (argument == u"--render" || argument == u"--size" || argument == u"--out" ||
                   argument == u"--book") {
            const std::optional<QString> given = value();
            if (!given)
                return platform::fail(wrong(argument + u" needs a value (see --help)"_qs));
            if (argument == u"--render") {
                options.renderKind = kindNamed(*given);
                if (!options.renderKind)
                    return platform::fail(wrong(u"--render takes progress or quote"_qs));
            } else if (argument == u"--size") {
                size = *given;
            } else if (argument == u"--out") {
                options.output = *given;
                haveOutput = true;
            } else {
                options.book = *given;
            }
        } else {
            return platform::fail(
                wrong(u"unknown argument \""_qs + argument.left(100) + u"\" (see --help)"_qs));
        }
    }
    if (options.help)
        return options;
    if (!options.renderKind) {
        if (size || haveOutput || options.book)
            return platform::fail(wrong(u"--size, --out and --book go with --render (see --help)"_qs));
        return options;
    }
    if (options.frameless)
        return platform::fail(wrong(u"--frameless does not go with --render"_qs));
    if (!size)
        return platform::fail(wrong(u"--render needs --size"_qs));
    const std::optional<WidgetFamily> family = WidgetFamilies::fromName(*size);
    if (!family)
        return platform::fail(wrong(u"--size takes small, medium or large"_qs));
    const bool progress = *options.renderKind == BookProgressWidget::kindName;
    if ((progress && *family == WidgetFamily::systemLarge) ||
        (!progress && *family == WidgetFamily::systemSmall))
        return platform::fail(wrong(progress ? u"the progress widget comes in small and medium"_qs
                                             : u"the quote widget comes in medium and large"_qs));
    options.family = *family;
    if (!haveOutput || options.output.isEmpty())
        return platform::fail(wrong(u"--render needs --out FILE.png"_qs));
    return options;
}

int WidgetsProgram::run(int argc, char** argv) {
    QStringList arguments;
    for (int index = 0; index < argc; ++index)
        arguments.append(QString::fromLocal8Bit(argv[index]));
    const auto options = parse(arguments);
    if (!options) {
        complain(options.error().message());
        return 2;
    }
    if (options->help) {
        std::fprintf(stdout, "%s\n", qPrintable(helpText()));
        return 0;
    }
    if (options->renderKind) {
        // A picture needs no display. Its screen has the picture's density, so that covers come sharp.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"))
            qputenv("QT_SCALE_FACTOR", QByteArray::number(renderScale));
        QGuiApplication application(argc, argv);
        prepareProgram();
        return endedInOrder(render(*options));
    }
    QApplication application(argc, argv);
    prepareProgram();
    return endedInOrder(showBoard(*options));
}

int WidgetsProgram::render(const Options& options) {
    const std::optional<platform::Error> unavailable = libraryProblem();
    int status = unavailable ? 1 : 0;
    // A library found damaged while the entry was read is told like one that cannot be opened (the entry is
    // then the placeholder).
    const bool damagedBefore = platform::StoreDamage::first().has_value();
    {
        Widgets bundle(unavailable);
        auto provider = bundle.widget(*options.renderKind)->makeProvider();
        BookSelectionIntent configuration;
        if (options.book)
            configuration.book = INBookIdentifier(*options.book, QString());
        provider->getSnapshot(configuration, [&status, options](WidgetEntry entry) {
            // The provider answers on a store queue (or at once, with a placeholder); pictures are drawn on
            // the main thread, from the event loop, which must be running for the quit to end it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&status, options, entry = std::move(entry)] {
                    const QImage image = WidgetRenderer::render(entry, options.family, renderScale);
                    const auto written =
                        platform::OutputFileWriter(options.output)
                            .write([&image](QIODevice& file) -> platform::VoidResult {
                                QImageWriter writer(&file, "png");
                                if (!writer.write(image))
                                    return platform::fail(platform::Error::generic(writer.errorString()));
                                return {};
                            });
                    if (!written) {
                        complain(written.error().message());
                        status = 1;
                    }
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        });
        QCoreApplication::exec();
    }
    if (const auto damage = platform::StoreDamage::first(); damage && !damagedBefore) {
        complain(platform::StoreDamage::message(*damage) + u" (the widgets show their placeholders)"_qs);
        status = 1;
    }
    // Joining the session bus, which the widgets' repositories started on another thread, ends before the
    // program does (a picture written or refused at once could end it halfway, with a crash).
    DarwinNotificationCenter::shared().waitForQueue();
    return status;
}

int WidgetsProgram::showBoard(const Options& options) {
    platform::StoreDamage::setObserver([](const platform::StoreDamage::Report& damage) {
        complain(platform::StoreDamage::message(damage) + u" (the widgets show their placeholders)"_qs);
    });
    // The library's file moved or replaced under the window: nothing more is read from it.
    platform::StoreWriteGate::setObserver([](const platform::StoreWriteGate::Lost& lost) {
        complain(platform::StoreWriteGate::message(lost) + u" (the widgets show their placeholders)"_qs);
    });
    const std::optional<platform::Error> unavailable = libraryProblem();
    int status = 0;
    {
        Widgets bundle(unavailable);
        auto store = std::make_shared<WidgetInstanceStore>(platform::UserDefaults::standard());
        auto presenter = std::make_shared<WidgetBoardPresenter>(bundle.widgets(), store, store->load(bundle));
        auto window = std::make_shared<WidgetBoardWindow>(presenter, options.frameless);
        window->start();
        window->show();
        status = QApplication::exec();
    }
    DarwinNotificationCenter::shared().waitForQueue();
    return status;
}

} // namespace shelvara
