#include "fdlgyesno.h"

#include "platform/desktop/modal.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

QPixmap QuestionIconPixmap() {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(1.5, 1.5, 29, 22), 9, 9);
    QPainterPath tail;
    tail.moveTo(8, 21);
    tail.lineTo(6, 30.5);
    tail.lineTo(15, 22);
    tail.closeSubpath();
    bubble = bubble.united(tail);
    p.setPen(QPen(QColor(0, 0, 128), 1.5));
    p.setBrush(QColor(255, 255, 225));
    p.drawPath(bubble);
    QFont font(QStringLiteral("Liberation Serif"));
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 0, 160));
    p.drawText(QRectF(1.5, 1.5, 29, 22), Qt::AlignCenter, QStringLiteral("?"));
    return pixmap;
}

TFDlgYesNo::TFDlgYesNo(const QString& title, QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                              Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FDlgYesNo"));
    setWindowTitle(title);
    setModal(true);
    setFixedSize(222, 94);

    Icon = new QLabel(this);
    Icon->setObjectName(QStringLiteral("Icon"));
    Icon->setGeometry(8, 8, 32, 32);  // its picture comes with the first question

    LabelQuestion = new QLabel(QStringLiteral("?"), this);
    LabelQuestion->setObjectName(QStringLiteral("LabelQuestion"));
    LabelQuestion->setGeometry(45, 4, 169, 49);
    LabelQuestion->setAlignment(Qt::AlignCenter);
    LabelQuestion->setWordWrap(true);

    OKBtn = new QPushButton(QStringLiteral("Ja"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(30, 60, 75, 25);
    OKBtn->setAutoDefault(true);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    CancelBtn = new QPushButton(QStringLiteral("Nein"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(117, 60, 75, 25);
    CancelBtn->setAutoDefault(true);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // "Ja" first in the tab order, so it has the focus when the dialog opens.
    setTabOrder(OKBtn, CancelBtn);
}

QPushButton* TFDlgYesNo::DefaultPushButton() const {
    return default_ == YesNoDefault::No ? CancelBtn : OKBtn;
}

bool TFDlgYesNo::Ask(platform::IModalRunner& modal, const QString& question,
                     YesNoDefault defaultButton) {
    if (Icon->pixmap().isNull()) {
        // Drawn here, not at start: its lettering loads a font of its own.
        Icon->setPixmap(QuestionIconPixmap());
    }
    LabelQuestion->setText(question);
    FitQuestion();
    default_ = defaultButton;
    DefaultPushButton()->setDefault(true);
    DefaultPushButton()->setFocus();
    // Escape and the close box reject, which counts as "Nein".
    return modal.Exec(*this) == QDialog::Accepted;
}

void TFDlgYesNo::FitQuestion() {
    // The designed size holds a short question; a longer one (three or four
    // wrapped lines) grows the dialog downwards instead of being cut off.
    constexpr int kLabelHeight = 49;
    const int extra =
        std::max(0, LabelQuestion->heightForWidth(LabelQuestion->width()) - kLabelHeight);
    LabelQuestion->setGeometry(45, 4, 169, kLabelHeight + extra);
    OKBtn->move(30, 60 + extra);
    CancelBtn->move(117, 60 + extra);
    setFixedSize(222, 94 + extra);
}

void TFDlgYesNo::showEvent(QShowEvent* event) {
    // Centred over the main window every time it is shown.
    if (QWidget* owner = parentWidget()) {
        const QRect area = owner->frameGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    DefaultPushButton()->setFocus();
    QDialog::showEvent(event);
}
