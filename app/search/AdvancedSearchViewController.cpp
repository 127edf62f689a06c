/*
 * Builds the search form in code, passes its taps and texts to a presenter and shows the texts
 * that come back. loadView creates and connects the widgets; viewDidLoad then sets the captions
 * and attaches the presenter, which fills the fields through the show methods. A mouse release on
 * the language field reaches the presenter through eventFilter, and the chosen name returns
 * through showLanguage. The search button's enabled state is the gate for click, Return and
 * shortcut alike. After tearDown the presenter is gone and taps do nothing.
 */
#include "app/search/AdvancedSearchViewController.h"

#include "app/shell/controls/PrimaryButton.h"
#include "app/shell/controls/ScaledFont.h"
#include "app/shell/flow/Storyboarded.h"
#include "kit/model/Icons.h"
#include "platform/core/Localized.h"
#include "platform/ui/NavigationController.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace shelvara {

SHELVARA_REGISTER_SCREEN(AdvancedSearchViewController, AppStoryboard::search)

namespace {

using platform::Localized;

// The same colour is written again as rgb(242, 242, 247) in the container's style sheet, so change
// both together.
const QColor formBackground(242, 242, 247);

// A rounded box holding a caption above its field.
QWidget* fieldBox(QWidget* parent, QLabel*& label, QLineEdit*& field) {
    auto* box = new QWidget(parent);
    // The object name lets the style sheet select this box alone; without the selector the label
    // and the field inside would take on the white rounded background too.
    box->setObjectName(QStringLiteral("fieldBox"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#fieldBox { background: white; border-radius: 16px; }"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(4);
    // The label and the field are handed back through the reference parameters, while the box
    // stays their parent and deletes them with itself.
    label = new QLabel(box);
    label->setFont(ScaledFont::preferred(ScaledFont::TextStyle::caption1));
    label->setStyleSheet(QStringLiteral("color: #6d6d72;"));
    field = new QLineEdit(box);
    field->setFrame(false);
    field->setFont(ScaledFont::preferred(ScaledFont::TextStyle::body));
    field->setClearButtonEnabled(true);
    layout->addWidget(label);
    layout->addWidget(field);
    return box;
}

} // namespace

AdvancedSearchViewController::AdvancedSearchViewController() {
    setPreferredContentSize(QSize(520, 480));
}

AdvancedSearchViewController::~AdvancedSearchViewController() = default;

// Creates every widget that the other methods use, so the member pointers stay null until this has
// run.
QWidget* AdvancedSearchViewController::loadView() {
    auto* view = new QWidget;
    view->setAutoFillBackground(true);
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, formBackground);
    view->setPalette(palette);
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scrollView = new QScrollArea(view);
    m_scrollView->setFrameShape(QFrame::NoFrame);
    // Lets the container follow the size of the scroll area instead of keeping its own size hint.
    m_scrollView->setWidgetResizable(true);
    outer->addWidget(m_scrollView);

    m_containerView = new QWidget;
    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_containerView->setAttribute(Qt::WA_StyledBackground);
    m_containerView->setStyleSheet(
        QStringLiteral("#containerView { background: rgb(242, 242, 247); border-radius: 16px; }"));
    auto* layout = new QVBoxLayout(m_containerView);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    m_viewTitleLabel = new QLabel(m_containerView);
    m_viewTitleLabel->setTextFormat(Qt::PlainText);
    // The stretch of 1 gives the title the spare width and pushes the close button to the right
    // edge.
    header->addWidget(m_viewTitleLabel, 1);
    m_dismissButton = new QPushButton(m_containerView);
    m_dismissButton->setObjectName(QStringLiteral("dismissButton"));
    m_dismissButton->setIcon(Icons::close());
    m_dismissButton->setIconSize(QSize(28, 28));
    m_dismissButton->setFixedSize(32, 32);
    m_dismissButton->setFlat(true);
    m_dismissButton->setCursor(Qt::PointingHandCursor);
    // A radius of 16 is half of the fixed 32 by 32 size, which makes the button's outline a
    // circle.
    m_dismissButton->setStyleSheet(QStringLiteral("border: none; border-radius: 16px;"));
    header->addWidget(m_dismissButton, 0, Qt::AlignTop);
    layout->addLayout(header);

    layout->addWidget(fieldBox(m_containerView, m_titleLabel, m_titleTextField));
    layout->addWidget(fieldBox(m_containerView, m_authorLabel, m_authorTextField));
    layout->addWidget(fieldBox(m_containerView, m_languageLabel, m_languageTextField));
    layout->addSpacing(8);
    m_searchButton = new PrimaryButton(m_containerView);
    layout->addWidget(m_searchButton);
    // Takes up the spare height below the button, so the fields stay together at the top of a tall
    // form.
    layout->addStretch(1);
    m_scrollView->setWidget(m_containerView);

    connect(m_searchButton, &QPushButton::clicked, this, [this] { searchDidTap(); });
    connect(m_dismissButton, &QPushButton::clicked, this, [this] { dismissDidTap(); });
    // textChanged also fires for setText, so texts filled in by the presenter update the button as
    // typed ones do.
    for (QLineEdit* field : {m_titleTextField, m_authorTextField, m_languageTextField})
        connect(field, &QLineEdit::textChanged, this, [this] { updateSearchButton(); });
    // Return does not go through the button, so searchDidTap has to check by itself that the
    // button is enabled.
    connect(m_titleTextField, &QLineEdit::returnPressed, this, [this] { searchDidTap(); });
    connect(m_authorTextField, &QLineEdit::returnPressed, this, [this] { searchDidTap(); });
    // The language is chosen from the picker, never typed.
    m_languageTextField->setReadOnly(true);
    // fieldBox turned the clear button on for all three fields; this one shows only what the
    // presenter sets.
    m_languageTextField->setClearButtonEnabled(false);
    // Without focus the field is skipped by the Tab key and shows no cursor; clicks still reach
    // the event filter.
    m_languageTextField->setFocusPolicy(Qt::NoFocus);
    m_languageTextField->setCursor(Qt::PointingHandCursor);
    m_languageTextField->installEventFilter(this);
    return view;
}

void AdvancedSearchViewController::viewDidLoad() {
    // The captions and the button state are set before the presenter attaches, because attaching
    // can fill the fields at once.
    setupUI();
    registerForKeyboardNotifications();
    if (presenter)
        if (auto self = std::dynamic_pointer_cast<AdvancedSearchViewProtocol>(weak_from_this().lock()))
            presenter->attach(self);
}

void AdvancedSearchViewController::setupUI() {
    if (auto navigation = navigationController())
        navigation->setNavigationBarHidden(true);
    m_viewTitleLabel->setText(Localized::string(QStringLiteral("AdvancedSearch")));
    m_viewTitleLabel->setFont(ScaledFont::system(22, QFont::Medium));
    m_titleLabel->setText(Localized::string(QStringLiteral("Title")));
    m_authorLabel->setText(Localized::string(QStringLiteral("AuthorList")));
    m_languageLabel->setText(Localized::string(QStringLiteral("Language")));
    m_titleTextField->setPlaceholderText(Localized::string(QStringLiteral("TitlePlaceholder")));
    m_authorTextField->setPlaceholderText(Localized::string(QStringLiteral("AuthorsPlaceholder")));
    m_languageTextField->setPlaceholderText(Localized::string(QStringLiteral("LanguagePlaceholder")));
    m_searchButton->setText(Localized::string(QStringLiteral("Search")));
    updateSearchButton();
}

bool AdvancedSearchViewController::eventFilter(QObject* watched, QEvent* event) {
    // Acts on the release, so one click asks for the picker once; returning true keeps the release
    // from the field itself.
    if (watched == m_languageTextField && event->type() == QEvent::MouseButtonRelease) {
        languageFieldTouched();
        return true;
    }
    return ViewController::eventFilter(watched, event);
}

std::optional<QString> AdvancedSearchViewController::fieldText(const QLineEdit* field) {
    // A missing field and an empty one both count as no text, which lets updateSearchButton ask
    // about each field in the same way.
    if (!field || field->text().isEmpty())
        return std::nullopt;
    return field->text();
}

void AdvancedSearchViewController::updateSearchButton() {
    // There is nothing to update before loadView has created the button.
    if (!m_searchButton)
        return;
    // One filled field is enough: a language with empty title and author enables the button.
    bool any = false;
    for (const QLineEdit* field : {m_titleTextField, m_authorTextField, m_languageTextField})
        any = any || fieldText(field).has_value();
    m_searchButton->setEnabled(any);
}

void AdvancedSearchViewController::showTitle(const std::optional<QString>& title) {
    // The view may not be loaded yet, and the field pointer is null until then; the other two show
    // methods load it for the same reason.
    loadViewIfNeeded();
    m_titleTextField->setText(title.value_or(QString()));
    updateSearchButton();
}

void AdvancedSearchViewController::showAuthor(const std::optional<QString>& author) {
    loadViewIfNeeded();
    m_authorTextField->setText(author.value_or(QString()));
    updateSearchButton();
}

void AdvancedSearchViewController::showLanguage(const std::optional<QString>& language) {
    loadViewIfNeeded();
    m_languageTextField->setText(language.value_or(QString()));
    updateSearchButton();
}

void AdvancedSearchViewController::searchDidTap() {
    // The texts go over as they are, so an empty field arrives as a present, empty string, which
    // the presenter's check for an empty query treats like an absent one.
    if (presenter && m_searchButton && m_searchButton->isEnabled())
        presenter->search(m_titleTextField->text(), m_authorTextField->text());
}

void AdvancedSearchViewController::dismissDidTap() {
    if (presenter)
        presenter->dismiss();
}

void AdvancedSearchViewController::languageFieldTouched() {
    if (presenter)
        presenter->languageDidTap();
}

std::vector<platform::KeyCommand> AdvancedSearchViewController::keyCommands() const {
    // The cast is needed because weak_from_this on a const object gives a weak pointer to const,
    // while the command has to call searchDidTap.
    auto* self = const_cast<AdvancedSearchViewController*>(this);
    std::weak_ptr<platform::ViewController> weak = self->weak_from_this();
    const QString title = Localized::string(QStringLiteral("Search"));
    // The command captures only a weak pointer, so keeping the command does not keep the screen
    // alive; once the screen is gone the shortcut does nothing.
    return {platform::KeyCommand{QStringLiteral("S"), platform::KeyCommand::command, title, title, [weak] {
                                     if (auto screen =
                                             std::dynamic_pointer_cast<AdvancedSearchViewController>(weak.lock()))
                                         screen->searchDidTap();
                                 }}};
}

QAbstractScrollArea* AdvancedSearchViewController::scrollView() const {
    return m_scrollView;
}

void AdvancedSearchViewController::tearDown() {
    // The presenter lets go of the form first, then the form drops its own reference; a second
    // call finds no presenter and only resets a null pointer.
    if (presenter)
        presenter->detachView();
    presenter.reset();
}

} // namespace shelvara
