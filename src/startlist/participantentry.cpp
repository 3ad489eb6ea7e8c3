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

#include <algorithm>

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
        if (currentIndex() < 0 && count() > 0) {
            // Run through: an empty face would look like a driver without a name.
            QFont hint = font();
            hint.setPixelSize(13);
            hint.setBold(false);
            hint.setItalic(true);
            painter.setFont(hint);
            painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
            painter.drawText(field.adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                             QStringLiteral("Ende der Startliste"));
        }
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
    connect(editStartN_, &QComboBox::currentIndexChanged, this, [this](int) { HintMayChange(); });
    connect(seStartN_, &QSpinBox::valueChanged, this, [this](int) { HintMayChange(); });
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

QString ParticipantEntry::RunNameText() const {
    if (Style() == NameBoxStyle::List) {
        return editStartN_->currentText();
    }
    // Typed names keep their blanks: "Max Mustermann" is one name.
    return QLatin1Char('\t') + editStartN_->currentText();
}

QStringList ParticipantEntry::Entries() const {
    QStringList entries;
    entries.reserve(editStartN_->count());
    for (int i = 0; i < editStartN_->count(); ++i) {
        entries << editStartN_->itemText(i);
    }
    return entries;
}

void ParticipantEntry::SetEntries(const QStringList& entries) {
    TakeEntries(entries);
}

void ParticipantEntry::AddParticipants(const QList<std::pair<int, QString>>& participants) {
    const int index = editStartN_->currentIndex();
    const QString text = editStartN_->currentText();
    bool changed = false;
    for (const auto& [number, name] : participants) {
        if (name.trimmed().isEmpty()) {
            continue;  // a row just added, its name still to come
        }
        const QString line = QString::number(number) + QLatin1Char('\t') + name.trimmed();
        int found = -1;
        for (int i = 0; i < editStartN_->count() && found < 0; ++i) {
            if (SplitEntryText(editStartN_->itemText(i)).number == number) {
                found = i;
            }
        }
        if (found < 0) {
            editStartN_->addItem(line);
            added_.insert(number);
            changed = true;
        } else if (added_.contains(number) && editStartN_->itemText(found) != line) {
            // Only entries added here follow a new name; the start list's own stay.
            editStartN_->setItemText(found, line);
            changed = true;
        }
    }
    if (!changed) {
        return;
    }
    // The first item of an empty box, or a renamed current one, would
    // otherwise replace what the box shows.
    editStartN_->setCurrentIndex(index);
    if (Style() == NameBoxStyle::FreeText) {
        editStartN_->setEditText(text);
    }
    if (OnEntriesChanged) {
        OnEntriesChanged(*this);
    }
}

int ParticipantEntry::FindEntry(int number, const QString& name) const {
    // An entry without a number was booked with the number kept from before.
    int byNumber = -1;
    for (int i = 0; i < editStartN_->count(); ++i) {
        const EntryParts parts = SplitEntryText(editStartN_->itemText(i));
        if (parts.name == name && (!parts.number || *parts.number == number)) {
            return i;
        }
        if (byNumber < 0 && parts.number == number) {
            byNumber = i;
        }
    }
    return byNumber;
}

void ParticipantEntry::ResumeAfter(const QList<std::pair<int, QString>>& runs, bool lastCutOff) {
    if (runs.isEmpty()) {
        return;
    }
    const auto& [lastNumber, lastName] = runs.back();
    if (lastCutOff) {
        if (const int found = FindEntry(lastNumber, lastName); found >= 0) {
            editStartN_->setCurrentIndex(found);
            SplitEntry();
        } else {
            // A late entry: it goes again with number and name as booked.
            SetStyle(NameBoxStyle::FreeText);
            editStartN_->setCurrentIndex(-1);
            editStartN_->setEditText(lastName);
            seStartN_->setValue(ClampStartNumber(lastNumber));
        }
        HintMayChange();
        return;
    }
    // Late entries typed in between do not move the list on.
    for (auto run = runs.crbegin(); run != runs.crend(); ++run) {
        const int found = FindEntry(run->first, run->second);
        if (found < 0) {
            continue;
        }
        if (found + 1 < editStartN_->count()) {
            editStartN_->setCurrentIndex(found + 1);
            SplitEntry();
        } else {
            // Its driver was the list's last: as after the last RESET.
            seStartN_->setValue(ClampStartNumber(run->first));
            editStartN_->setCurrentIndex(-1);
            editStartN_->setEditText(QString());
            endNumber_ = StartNumber();
        }
        HintMayChange();
        return;
    }
    if (editStartN_->count() == 0) {
        int highest = runs.front().first;
        for (const auto& run : runs) {
            highest = std::max(highest, run.first);
        }
        ContinueAfter(highest);
    }
    HintMayChange();
}

QString ParticipantEntry::ListEndHint() const {
    if (Style() != NameBoxStyle::List || editStartN_->count() == 0 ||
        editStartN_->currentIndex() >= 0 || StartNumber() != endNumber_) {
        return {};
    }
    return QStringLiteral(
               "Ende der Startliste: START nimmt noch einmal Nr. %1. Bitte Nummer und Name "
               "des nächsten Fahrers eingeben.")
        .arg(endNumber_);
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
        endNumber_ = StartNumber();
    }
    HintMayChange();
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
    if (OnStartListLoaded) {
        OnStartListLoaded(*this, table);
    }
    TakeEntries(table.boxEntries);
    if (!table.boxEntries.isEmpty() && !load.notice.isEmpty()) {
        ShowLoadNotice(load.notice);
    }
}

void ParticipantEntry::TakeEntries(const QStringList& entries) {
    const QString typed = editStartN_->currentText();
    editStartN_->clear();
    added_.clear();
    editStartN_->addItems(entries);
    if (entries.isEmpty()) {
        if (Style() == NameBoxStyle::FreeText) {
            editStartN_->setEditText(typed);
        }
    } else {
        SetStyle(NameBoxStyle::List);
        editStartN_->setCurrentIndex(0);
        SplitEntry();
    }
    if (OnEntriesChanged) {
        OnEntriesChanged(*this);
    }
    HintMayChange();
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
    // A new name instead of the list: free text, the entries kept, and the
    // key that asked for it is the first character of the new text.
    SetStyle(NameBoxStyle::FreeText);
    editStartN_->setCurrentIndex(-1);
    editStartN_->setEditText(QString(key));
    editStartN_->setFocus(Qt::OtherFocusReason);
    return true;
}

void ParticipantEntry::SplitTyped() {
    const QString text = editStartN_->currentText();
    qsizetype cut = text.indexOf(QLatin1Char('\t'));
    if (cut < 0) {
        cut = text.indexOf(QLatin1Char(' '));
    }
    if (cut >= 0 && ReadWholeNumber(text.left(cut))) {
        SplitEntry();
        return;
    }
    // A name, blanks and all; line breaks or TABs of a paste become blanks.
    if (std::any_of(text.begin(), text.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control; })) {
        editStartN_->setEditText(ParticipantName(QLatin1Char('\t') + text));
    }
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
        SplitTyped();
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

void ParticipantEntry::HintMayChange() {
    if (OnHintChanged) {
        OnHintChanged(*this);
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
