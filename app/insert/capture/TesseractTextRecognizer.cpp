#include "app/insert/capture/TesseractTextRecognizer.h"

#include "platform/core/LongWork.h"
#include "platform/core/TerminationSignals.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <QByteArray>
#include <cmath>
#include <omp.h>

namespace shelvara {

struct TesseractTextRecognizer::Engine {
    QByteArray language;
    std::unique_ptr<tesseract::TessBaseAPI> api;
    bool failed = false;

    // Loads the engine on first use; false when it cannot be loaded.
    bool ready() {
        if (api)
            return true;
        if (failed)
            return false;
        auto engine = std::make_unique<tesseract::TessBaseAPI>();
        // Diagnostics of the engine stay out of the program's output.
        engine->SetVariable("debug_file", "/dev/null");
        if (engine->Init(nullptr, language.constData(), tesseract::OEM_DEFAULT) != 0) {
            failed = true;
            return false;
        }
        engine->SetPageSegMode(tesseract::PSM_AUTO);
        api = std::move(engine);
        return true;
    }

    ~Engine() {
        if (api)
            api->End();
    }
};

namespace {

// The picture's resolution when it names a plausible one, else that of a page scanned for reading.
int resolutionOf(const QImage& picture) {
    const int dpi = int(std::lround(picture.dotsPerMeterX() * 0.0254));
    return dpi >= 70 && dpi <= 2400 ? dpi : 300;
}

} // namespace

TesseractTextRecognizer::TesseractTextRecognizer(QString language)
    : m_engine(std::make_shared<Engine>()),
      m_queue(QStringLiteral("text-recognition-queue"), platform::DispatchQueue::Kind::serial,
              platform::QualityOfService::userInitiated) {
    m_engine->language = language.toUtf8();
}

TesseractTextRecognizer::~TesseractTextRecognizer() = default;

void TesseractTextRecognizer::recognize(const QImage& picture, Completion completion) {
    if (!completion)
        return;
    std::shared_ptr<Engine> engine = m_engine;
    m_queue.async([engine, picture, completion] {
        if (picture.isNull() || picture.width() < 1 || picture.height() < 1 ||
            qint64(picture.width()) * picture.height() > maximumPixels) {
            completion(platform::fail(TextRecognizerError::unreadablePicture));
            return;
        }
        // The engine runs its network layers in OpenMP teams, whose threads wait for each other by spinning:
        // on a machine whose cores are all busy they take turns at the processor and one picture takes
        // seconds instead of a fraction of one. One recognition at a time is all the program asks for, so
        // the engine runs alone on this thread (the limit is this thread's own, set before the engine
        // starts; every parallel region it opens then has a team of one).
        omp_set_max_active_levels(0);
        omp_set_num_threads(1);
        if (!engine->ready()) {
            completion(platform::fail(TextRecognizerError::engineUnavailable));
            return;
        }
        const platform::LongWork::Scope named("the text recognition");
        const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
        tesseract::TessBaseAPI& api = *engine->api;
        api.SetImage(grey.constBits(), grey.width(), grey.height(), 1, int(grey.bytesPerLine()));
        api.SetSourceResolution(resolutionOf(picture));
        // A page takes seconds: the engine asks between words whether to go on, and stops once the program
        // is asked to end (nobody is left to read the text).
        tesseract::ETEXT_DESC monitor;
        monitor.cancel = [](void*, int) { return platform::TerminationSignals::received(); };
        if (api.Recognize(&monitor) != 0 || platform::TerminationSignals::received()) {
            api.Clear();
            completion(platform::fail(TextRecognizerError::recognitionFailed));
            return;
        }
        Lines lines;
        std::unique_ptr<tesseract::ResultIterator> iterator(api.GetIterator());
        if (iterator && !iterator->Empty(tesseract::RIL_TEXTLINE)) {
            do {
                std::unique_ptr<char[]> text(iterator->GetUTF8Text(tesseract::RIL_TEXTLINE));
                if (!text)
                    lines.append(std::nullopt);
                else
                    lines.append(QString::fromUtf8(text.get()).trimmed());
            } while (iterator->Next(tesseract::RIL_TEXTLINE));
        }
        iterator.reset();
        api.Clear();
        completion(std::move(lines));
    });
}

} // namespace shelvara
