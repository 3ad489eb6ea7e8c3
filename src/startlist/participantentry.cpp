#include "participantentry.h"

#include "platform/desktop/designfonts.h"
#include "startlist/startlist.h"
#include "timing/runcontroller.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QStyledItemDelegate>
#include <QToolButton>

#include "startlist/startlistbutton.xpm"

namespace {

// Positions inside PanelButtons (288 wide); the run buttons start at y 71.
constexpr QRect kLabelNameRect{4, 2, 44, 30};
constexpr QRect kNameBoxRect{48, 2, 236, 30};
constexpr QRect kLabelNrRect{4, 36, 44, 30};
constexpr QRect kStartNumberRect{48, 36, 100, 30};
constexpr QRect kStartListButtonRect{252, 36, 32, 30};

constexpr int kVisibleEntries = 10;
constexpr int kStartNumberMaxChars = 7;

QFont NameFont() {
    return platform::ArialFont(19, true);
}

bool IsAsciiLetterOrDigit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}

// The name box: in list style its face shows the picked entry the way the
// list draws it, the name without the start number.
class NameBox final : public QComboBox {
  public:
    NameBox(QWidget* parent, const ParticipantEntry& owner) : QComboBox(parent), owner_(owner) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        if (isEditable()) {
            QComboBox::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        owner_.editStartNDrawItem(painter, field, currentIndex(), hasFocus());
    }

  private:
    const ParticipantEntry& owner_;
};

class EntryDelegate final : public QStyledItemDelegate {
  public:
    EntryDelegate(QObject* parent, const ParticipantEntry& owner)
        : QStyledItemDelegate(parent), owner_(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        owner_.editStartNDrawItem(*painter, option.rect, index.row(),
                                  option.state.testFlag(QStyle::State_Selected));
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(),
                ParticipantEntry::kEntryHeight};
    }

  private:
    const ParticipantEntry& owner_;
};

}  // namespace

RunShortcutKeys RunShortcutsFor(RunShortcutMode mode) {
    switch (mode) {
        case RunShortcutMode::FunctionKeys:
            return {QKeySequence(Qt::Key_F5), QKeySequence(Qt::Key_F4), QKeySequence(Qt::Key_F9),
                    QKeySequence(Qt::ALT | Qt::Key_0)};
        case RunShortcutMode::None:
            break;
        case RunShortcutMode::Letters:
            return {QKeySequence(Qt::Key_S), QKeySequence(Qt::Key_L), QKeySequence(Qt::Key_P),
                    QKeySequence(Qt::Key_R)};
    }
    return {};
}

ParticipantEntry::ParticipantEntry(QWidget& panel, platform::IModalRunner& modal)
    : QObject(&panel), modal_(modal) {
    labelName_ = new QLabel(QStringLiteral("Name:"), &panel);
    labelName_->setObjectName(QStringLiteral("LabelName"));
    labelName_->setGeometry(kLabelNameRect);

    labelNr_ = new QLabel(QStringLiteral("Nr:"), &panel);
    labelNr_->setObjectName(QStringLiteral("LabelNr"));
    labelNr_->setGeometry(kLabelNrRect);

    seStartN_ = new QSpinBox(&panel);
    seStartN_->setObjectName(QStringLiteral("seStartN"));
    seStartN_->setGeometry(kStartNumberRect);
    seStartN_->setRange(kMinStartNumber, kMaxStartNumber);
    seStartN_->setValue(kMinStartNumber);
    seStartN_->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    seStartN_->setToolTip(QStringLiteral("Nummer"));
    seStartN_->setFont(NameFont());
    if (auto* edit = seStartN_->findChild<QLineEdit*>()) {
        edit->setMaxLength(kStartNumberMaxChars);
        // Run keys win over the number box as they do everywhere else in the
        // window: a letter is no input for a number anyway. The box passes
        // the key on to its line edit directly, so both are watched.
        edit->installEventFilter(this);
    }
    seStartN_->installEventFilter(this);

    auto* box = new NameBox(&panel, *this);
    editStartN_ = box;
    editStartN_->setObjectName(QStringLiteral("editStartN"));
    editStartN_->setGeometry(kNameBoxRect);
    editStartN_->setFont(NameFont());
    editStartN_->view()->setFont(NameFont());
    editStartN_->setMaxVisibleItems(kVisibleEntries);
    // Typed names are never added to the list; picking is by mouse or arrows.
    editStartN_->setInsertPolicy(QComboBox::NoInsert);
    plainDelegate_ = editStartN_->itemDelegate();
    listDelegate_ = new EntryDelegate(editStartN_, *this);
    SetStyle(NameBoxStyle::FreeText);
    editStartN_->installEventFilter(this);
    // activated comes only from the operator (mouse, arrow keys, wheel),
    // never from the program's own selections.
    connect(editStartN_, &QComboBox::activated, this, [this](int) { editStartNChange(); });
    // Focus moved elsewhere in the window while it was inactive (the settings
    // dialog sends it to the left panel) reaches the box as no focus-out of
    // its own, yet the operator has left the box all the same.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (inBox_ && now && now->window() == editStartN_->window() && now != editStartN_ &&
            !editStartN_->isAncestorOf(now)) {
            inBox_ = false;
            editStartNExit();
        }
    });

    bDB_ = new QToolButton(&panel);
    bDB_->setObjectName(QStringLiteral("bDB"));
    bDB_->setGeometry(kStartListButtonRect);
    bDB_->setIcon(QIcon(QPixmap(startlistbutton_xpm)));
    bDB_->setIconSize(QSize(20, 20));
    bDB_->setToolTip(QStringLiteral("Startliste öffnen"));
    connect(bDB_, &QToolButton::clicked, this, [this] { bDBClick(); });
}

ParticipantEntry::~ParticipantEntry() = default;

void ParticipantEntry::SetStartButton(QWidget* start) {
    start_ = start;
}

int ParticipantEntry::StartNumber() const {
    // A number still being typed (say "0") counts as the spin edit reads it
    // once left: brought to the nearer bound.
    const auto typed = ReadWholeNumber(seStartN_->cleanText());
    return typed ? ClampStartNumber(*typed) : seStartN_->value();
}

QString ParticipantEntry::NameBoxText() const {
    return editStartN_->currentText();
}

NameBoxStyle ParticipantEntry::Style() const {
    return editStartN_->isEditable() ? NameBoxStyle::FreeText : NameBoxStyle::List;
}

void ParticipantEntry::SetParticipantEnabled(bool enabled) {
    seStartN_->setEnabled(enabled);
    editStartN_->setEnabled(enabled);
}

void ParticipantEntry::ContinueAfter(int highest) {
    const std::int64_t next = std::int64_t{highest} + 1;
    if (StartNumber() < next) {
        seStartN_->setValue(ClampStartNumber(next));
    }
}

void ParticipantEntry::NextParticipant() {
    const int index = editStartN_->currentIndex();
    if (index < 0) {
        seStartN_->setValue(ClampStartNumber(std::int64_t{StartNumber()} + 1));
        editStartN_->setEditText(QString());
        return;
    }
    if (index + 1 < editStartN_->count()) {
        editStartN_->setCurrentIndex(index + 1);
        SplitEntry();
    } else {
        // Past the last entry: nothing selected, the number stays; the next
        // RESET counts on from it.
        editStartN_->setCurrentIndex(-1);
        editStartN_->setEditText(QString());
    }
}

void ParticipantEntry::bDBClick() {
    if (!OnStartListFileName) {
        return;
    }
    const QString path = OnStartListFileName(*this);
    if (path.isEmpty()) {
        return;
    }
    const StartListLoad load = LoadStartList(path);
    if (!load.ok) {
        ShowLoadError(load.error);
        return;
    }
    const StartListTable& table = load.table;
    const QString typed = editStartN_->currentText();
    editStartN_->clear();
    editStartN_->addItems(table.boxEntries);
    if (OnStartListLoaded) {
        OnStartListLoaded(*this, table);
    }
    if (table.boxEntries.isEmpty()) {
        if (Style() == NameBoxStyle::FreeText) {
            editStartN_->setEditText(typed);
        }
        return;
    }
    SetStyle(NameBoxStyle::List);
    editStartN_->setCurrentIndex(0);
    SplitEntry();
    if (!load.notice.isEmpty()) {
        ShowLoadNotice(load.notice);
    }
}

void ParticipantEntry::SplitEntry() {
    const QString text = editStartN_->currentText();
    const EntryParts parts = SplitEntryText(text);
    if (parts.number) {
        seStartN_->setValue(*parts.number);
    }
    // In list style the box keeps the whole line; the drawing shows the name.
    if (Style() == NameBoxStyle::FreeText && parts.name != text) {
        editStartN_->setEditText(parts.name);
    }
}

void ParticipantEntry::editStartNChange() {
    SplitEntry();
}

bool ParticipantEntry::editStartNKeyPress(QChar key) {
    if (Style() != NameBoxStyle::List || !IsAsciiLetterOrDigit(key)) {
        return false;
    }
    // A new name instead of the list: free text, empty, the entries kept.
    SetStyle(NameBoxStyle::FreeText);
    editStartN_->setCurrentIndex(-1);
    editStartN_->setEditText(QString());
    editStartN_->setFocus(Qt::OtherFocusReason);
    return true;
}

bool ParticipantEntry::editStartNKeyDown(int key) {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) {
        return false;
    }
    if (!start_ || !start_->isEnabled()) {
        return false;
    }
    start_->setFocus(Qt::OtherFocusReason);
    return true;
}

void ParticipantEntry::editStartNEnter() {
    SetShortcutMode(RunShortcutMode::None);
}

void ParticipantEntry::editStartNExit() {
    SetShortcutMode(RunShortcutMode::Letters);
    if (const auto number = ReadWholeNumber(editStartN_->currentText())) {
        seStartN_->setValue(ClampStartNumber(*number));
    }
}

void ParticipantEntry::editStartNDrawItem(QPainter& painter, const QRect& rect, int index,
                                          bool selected) const {
    const QPalette& palette = editStartN_->palette();
    const QPalette::ColorGroup group =
        editStartN_->isEnabled() ? QPalette::Active : QPalette::Disabled;
    painter.save();
    painter.setClipRect(rect);
    painter.fillRect(rect, palette.brush(group, selected ? QPalette::Highlight : QPalette::Base));
    if (index >= 0 && index < editStartN_->count()) {
        const QFont font = editStartN_->font();
        const QFontMetrics metrics(font);
        const int top = rect.top() + EntryTextTop(kEntryHeight, metrics.height());
        painter.setFont(font);
        painter.setPen(palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(rect.left() + 2, top + metrics.ascent(),
                         ParticipantName(editStartN_->itemText(index)));
    }
    painter.restore();
}

bool ParticipantEntry::eventFilter(QObject* watched, QEvent* event) {
    if (watched != editStartN_) {
        if (event->type() == QEvent::ShortcutOverride) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->modifiers() == Qt::NoModifier && key->key() >= Qt::Key_A &&
                key->key() <= Qt::Key_Z) {
                event->ignore();  // not claimed: the window's shortcut may take it
                return true;
            }
        }
        return false;
    }
    switch (event->type()) {
        case QEvent::FocusIn: {
            // Opening the drop-down or coming back from another window does
            // not enter the box anew.
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (!inBox_ && reason != Qt::PopupFocusReason) {
                inBox_ = true;
                editStartNEnter();
            }
            break;
        }
        case QEvent::FocusOut: {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (inBox_ && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
                inBox_ = false;
                editStartNExit();
            }
            break;
        }
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (editStartNKeyDown(key->key())) {
                return true;
            }
            // Like a typed character: Ctrl and Alt combinations are commands.
            const bool command =
                key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            if (!command && key->text().size() == 1 && editStartNKeyPress(key->text().at(0))) {
                return true;
            }
            break;
        }
        default:
            break;
    }
    return false;
}

void ParticipantEntry::SetStyle(NameBoxStyle style) {
    if (style == NameBoxStyle::List) {
        editStartN_->setEditable(false);
        editStartN_->setItemDelegate(listDelegate_);
    } else {
        editStartN_->setItemDelegate(plainDelegate_);
        editStartN_->setEditable(true);
        ConnectLineEdit();
    }
    editStartN_->update();
}

void ParticipantEntry::ConnectLineEdit() {
    QLineEdit* edit = editStartN_->lineEdit();
    // No inline completion: a typed name must not turn into a list line.
    editStartN_->setCompleter(nullptr);
    // A pasted text of megabytes would be laid out again at every change.
    edit->setMaxLength(static_cast<int>(kMaxNameChars));
    connect(edit, &QLineEdit::textEdited, this, [this, edit](const QString& text) {
        // Typed text is no longer the picked entry, so the next RESET counts
        // on instead of moving through the list.
        if (editStartN_->currentIndex() >= 0) {
            const int cursor = edit->cursorPosition();
            editStartN_->setCurrentIndex(-1);
            editStartN_->setEditText(text);
            edit->setCursorPosition(cursor);
        }
        editStartNChange();
    });
}

void ParticipantEntry::SetShortcutMode(RunShortcutMode mode) {
    if (mode == shortcutMode_) {
        return;
    }
    shortcutMode_ = mode;
    if (OnRunShortcuts) {
        OnRunShortcuts(*this, RunShortcutsFor(mode));
    }
}

void ParticipantEntry::ShowLoadNotice(const QString& message) {
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, editStartN_->window());
    box.setObjectName(QStringLiteral("StartListNotice"));
    modal_.Exec(box);
}

void ParticipantEntry::ShowLoadError(const QString& message) {
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), message,
                    QMessageBox::Ok, editStartN_->window());
    box.setObjectName(QStringLiteral("StartListError"));
    modal_.Exec(box);
}
