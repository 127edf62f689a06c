#pragma once
// The presenter of text recognition: asks for a picture as soon as its screen is on screen, reads it reduced
// (never at full size, and only within the image reader's allocation limit), recognises its text off the
// GUI thread and shows it for editing. The lines are joined by single spaces in reading order; a line the
// engine gives no text for is left out and the rest is kept. Save hands the trimmed text to the flow's
// delegate and ends the flow; a text that trims to nothing is not handed on (it must not wipe a
// description or make an empty quote). A newer picture makes the answers for an older one stale.

#include "app/insert/capture/ImagePickerDelegate.h"
#include "app/insert/capture/ImageRecognizing.h"
#include "app/insert/capture/ImageRecognizingPresenterDelegate.h"
#include "app/insert/capture/ImageRecognizingPresenterProtocol.h"
#include "app/insert/capture/TextRecognizer.h"

#include <memory>
#include <optional>

namespace shelvara {

class FeedbackService;

class ImageRecognizingPresenter : public ImageRecognizingPresenterProtocol,
                                  public ImagePickerDelegate,
                                  public std::enable_shared_from_this<ImageRecognizingPresenter> {
public:
    ImageRecognizingPresenter(std::shared_ptr<FeedbackService> feedbackService,
                              std::weak_ptr<ImageRecognizing> coordinator,
                              std::shared_ptr<TextRecognizer> textRecognizer);

    // The receiver of the saved text; held weakly.
    std::weak_ptr<ImageRecognizingPresenterDelegate> delegate;

    // The current text: the last recognition or the reader's edit; absent before the first.
    const std::optional<QString>& recognizedText() const { return m_recognizedText; }

    void attach(const std::shared_ptr<ImageRecognizingViewProtocol>& view) override;
    void detachView() override;
    void viewDidAppear() override;
    void textDidChange(const QString& text) override;
    void save() override;
    void cancel() override;
    void takePhoto() override;

    // ImagePickerDelegate
    void didPickImage(const QUrl& file) override;
    void imagePickerDidCancel() override;

    // Reads the picture's text and shows it.
    void recognize(const QImage& image);

    // The largest side, in pixels, of a picture read for its text.
    static constexpr double recognitionSide = 2400;

    // The lines in order, joined by single spaces; absent lines are left out.
    static QString joinedLines(const TextRecognizer::Lines& lines);

private:
    void showRecognizedText(const QString& text);
    void showError(const QString& messageKey);

    std::shared_ptr<FeedbackService> m_feedbackService;
    std::shared_ptr<ImageRecognizing> m_coordinator;
    std::shared_ptr<TextRecognizer> m_textRecognizer;
    std::weak_ptr<ImageRecognizingViewProtocol> m_view;
    std::optional<QString> m_recognizedText;
    // Counts the pictures taken: answers for an earlier one are dropped.
    quint64 m_pictureGeneration = 0;
    bool m_askedForFirstPicture = false;
};

} // namespace shelvara
