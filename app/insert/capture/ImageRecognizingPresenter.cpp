/*
 * Carries a picked file through two asynchronous steps, reading it reduced and recognising its
 * text, and then puts the text on the screen. didPickImage starts the first step and recognize the
 * second; both come back through onMain before they touch any state. m_pictureGeneration ties each
 * answer to its request, and m_recognizedText holds what save() will hand on. The view is held
 * weakly and looked up again for each use.
 */
#include "app/insert/capture/ImageRecognizingPresenter.h"

#include "app/insert/capture/WeakImageRecognizing.h"
#include "app/shell/flow/OnMain.h"
#include "kit/model/ImageHelpers.h"
#include "kit/model/TextHelpers.h"
#include "kit/services/FeedbackService.h"
#include "platform/core/Localized.h"
#include "platform/dispatch/DispatchQueue.h"

#include <QDebug>

namespace shelvara {

// The flow is wrapped in an object the presenter owns, so m_coordinator is never null and is
// called without a check.
ImageRecognizingPresenter::ImageRecognizingPresenter(std::shared_ptr<FeedbackService> feedbackService,
                                                     std::weak_ptr<ImageRecognizing> coordinator,
                                                     std::shared_ptr<TextRecognizer> textRecognizer)
    : m_feedbackService(std::move(feedbackService)),
      m_coordinator(std::make_shared<WeakImageRecognizing>(std::move(coordinator))),
      m_textRecognizer(std::move(textRecognizer)) {}

QString ImageRecognizingPresenter::joinedLines(const TextRecognizer::Lines& lines) {
    QString text;
    for (const auto& line : lines) {
        if (!line)
            continue; // a line without text: the rest of the page still counts
        // For "One", an absent line and "two": the first is taken as it is, the second skipped,
        // the third added after a space, giving "One two".
        if (text.isEmpty())
            text = *line;
        else
            text += QLatin1Char(' ') + *line;
    }
    return text;
}

void ImageRecognizingPresenter::attach(const std::shared_ptr<ImageRecognizingViewProtocol>& view) {
    m_view = view;
    if (view) {
        view->showTitle(platform::Localized::string(QStringLiteral("OCR")));
        // Before the first recognition there is no text, so Save starts disabled.
        view->setSaveEnabled(m_recognizedText.has_value());
    }
}

void ImageRecognizingPresenter::viewDidAppear() {
    if (m_askedForFirstPicture)
        return;
    // Set before asking, so a later appearance of the screen does not open the chooser again.
    m_askedForFirstPicture = true;
    takePhoto();
}

void ImageRecognizingPresenter::detachView() {
    m_view.reset();
}

void ImageRecognizingPresenter::textDidChange(const QString& text) {
    m_recognizedText = text;
    // An edit that clears the text also enables Save; save() then ends the flow without handing
    // anything on.
    if (auto view = m_view.lock())
        view->setSaveEnabled(true);
}

void ImageRecognizingPresenter::save() {
    if (!m_recognizedText)
        return;
    const QString text = TextHelpers::trimmedWhitespaceAndNewlines(*m_recognizedText);
    if (m_feedbackService)
        m_feedbackService->feedback(platform::Result<bool>(true));
    // Nothing read is nothing to hand on: the caller's description or quote stays as it is.
    if (!text.isEmpty())
        if (auto target = delegate.lock())
            target->didRecognize(text);
    // Comes last, so the delegate has the text before the flow is ended.
    m_coordinator->dismiss();
}

void ImageRecognizingPresenter::cancel() {
    m_coordinator->dismiss();
}

void ImageRecognizingPresenter::takePhoto() {
    m_coordinator->takePhoto(shared_from_this());
}

void ImageRecognizingPresenter::didPickImage(const QUrl& file) {
    auto view = m_view.lock();
    if (!view)
        return;
    // Both steps raise the counter. The first picture is read under 1 and recognised under 2; if
    // another is picked meanwhile, the counter becomes 3 and the answer carrying 2 is dropped.
    const quint64 generation = ++m_pictureGeneration;
    // Reduced, but large enough for the small print of a photographed page.
    const QSizeF size(recognitionSide, recognitionSide);
    view->showRecognizing(true);
    std::weak_ptr<ImageRecognizingPresenter> weak = weak_from_this();
    platform::DispatchQueue::global().async([weak, file, size, generation] {
        // Decoding runs on the global queue to keep the GUI responsive. The scale of 1.0 makes
        // recognitionSide count in pixels, whatever the screen's scale is.
        const auto picture = ImageHelpers::downsample(file, size, 1.0);
        onMain(weak, [picture, generation](ImageRecognizingPresenter& self) {
            if (generation != self.m_pictureGeneration)
                return;
            if (!picture) {
                // The old text is reset only in recognize(), so after an unreadable file the
                // earlier text is still there and can be saved.
                self.showError(QStringLiteral("ImageNotReadable"));
                return;
            }
            self.recognize(*picture);
        });
    });
}

void ImageRecognizingPresenter::imagePickerDidCancel() {
    // The screen stays as it was; the reader may take a picture again or leave.
}

void ImageRecognizingPresenter::recognize(const QImage& image) {
    if (image.isNull() || !m_textRecognizer)
        return;
    const quint64 generation = ++m_pictureGeneration;
    // From here until the answer comes, save() returns early, so the text of the previous picture
    // cannot be saved for the new one.
    m_recognizedText.reset();
    auto view = m_view.lock();
    if (view) {
        view->setText(QString());
        view->showRecognizing(true);
    }
    std::weak_ptr<ImageRecognizingPresenter> weak = weak_from_this();
    m_textRecognizer->recognize(image, [weak, generation](platform::Result<TextRecognizer::Lines> lines) {
        onMain(weak, [generation, lines = std::move(lines)](ImageRecognizingPresenter& self) {
            if (generation != self.m_pictureGeneration)
                return;
            if (!lines) {
                qWarning().noquote() << "Text recognition failed:" << lines.error().description();
                self.showError(QStringLiteral("TextNotRecognized"));
                return;
            }
            self.showRecognizedText(joinedLines(*lines));
        });
    });
}

void ImageRecognizingPresenter::showRecognizedText(const QString& text) {
    // Stored before the view is looked up, so the text is kept even when the view is gone.
    m_recognizedText = text;
    if (auto view = m_view.lock()) {
        view->showRecognizing(false);
        view->setText(text);
        view->setSaveEnabled(!text.isEmpty());
    }
}

void ImageRecognizingPresenter::showError(const QString& messageKey) {
    auto view = m_view.lock();
    if (!view)
        return;
    // The busy sign goes first, so the text field and the picture button are back when the alert
    // closes.
    view->showRecognizing(false);
    using platform::Localized;
    view->showAlert(Localized::string(QStringLiteral("Attention")), Localized::string(messageKey),
                    {platform::AlertAction::make(Localized::string(QStringLiteral("Ok")),
                                                 platform::AlertAction::Style::defaultStyle)},
                    platform::AlertStyle::alert);
}

} // namespace shelvara
