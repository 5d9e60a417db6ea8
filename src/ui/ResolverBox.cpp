/*
 * Shows and edits which stream resolver program is used. FProgram starts from the stored setting.
 * Describe asks TResolverProgram on a short-lived thread and posts the answer back to the GUI
 * thread. FLookup lets only the latest answer reach the labels. Save writes the choice back only
 * when it differs from the stored one.
 */
#include "ui/ResolverBox.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

#include "framework/KrEngine.h"
#include "framework/KrSettings.h"
#include "net/NetSettingKeys.h"
#include "net/ResolverProgram.h"
#include "ui/KrFileDialog.h"

// Trimmed here and in Save, so surrounding spaces in the stored setting never count as a change.
TResolverBox::TResolverBox(QWidget* parent)
    : QGroupBox(parent),
      FProgram(GlobalSettings()->GetSettingString(NetSettingKeys::ExternalResolver).trimmed()),
      lblResolver(new QLabel(this)),
      lblResolverWarning(new QLabel(this)),
      btnResolverChoose(new QPushButton(this)),
      btnResolverAuto(new QPushButton(this)) {
    setObjectName(QStringLiteral("gbResolver"));
    lblResolver->setObjectName(QStringLiteral("lblResolver"));
    lblResolverWarning->setObjectName(QStringLiteral("lblResolverWarning"));
    btnResolverChoose->setObjectName(QStringLiteral("btnResolverChoose"));
    btnResolverAuto->setObjectName(QStringLiteral("btnResolverAuto"));
    // Plain text, so a program path or warning is never read as rich text markup.
    for (QLabel* label : {lblResolver, lblResolverWarning}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // The warning stands out in the skin's own accent, whatever the skin.
    lblResolverWarning->setForegroundRole(QPalette::Link);
    lblResolverWarning->hide();

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnResolverChoose);
    buttons->addWidget(btnResolverAuto);
    buttons->addStretch();
    auto* column = new QVBoxLayout(this);
    column->addWidget(lblResolver);
    column->addWidget(lblResolverWarning);
    column->addLayout(buttons);

    connect(btnResolverChoose, &QPushButton::clicked, this, &TResolverBox::ChooseProgram);
    // An empty FProgram leaves the choice to TResolverProgram::Choose.
    connect(btnResolverAuto, &QPushButton::clicked, this, [this] {
        FProgram.clear();
        Describe();
    });
    Describe();
}

void TResolverBox::Save() const {
    if (FProgram !=
        GlobalSettings()->GetSettingString(NetSettingKeys::ExternalResolver).trimmed()) {
        GlobalSettings()->SetSettingstring(NetSettingKeys::ExternalResolver, FProgram);
    }
}

void TResolverBox::Describe() {
    // Until the answer comes the label keeps its text: at first the language table's, which
    // says the program is looked for.
    FShown = false;
    // The "automatic" button has nothing to clear when no program is chosen.
    btnResolverAuto->setEnabled(!FProgram.isEmpty());
    // Choosing twice quickly starts lookups 1 and 2. If answer 1 arrives after that, FLookup is
    // already 2 and the answer is dropped.
    const int iLookup = ++FLookup;
    // The QPointer becomes null if the box is destroyed while the thread runs. The program is
    // copied so the thread never reads FProgram.
    const QPointer<TResolverBox> self(this);
    const QString strProgram = FProgram;
    // Asking a program for its version takes a Python start, a second or more.
    QThread* worker = QThread::create([self, iLookup, strProgram] {
        const TResolverProgram::TChoice choice = TResolverProgram::Choose(strProgram, true);
        // Queued to qApp, the lambda runs on the GUI thread, where the labels may be changed.
        QMetaObject::invokeMethod(
            qApp,
            [self, iLookup, choice] {
                if (self == nullptr || self->FLookup != iLookup) {
                    return;
                }
                const TResolverProgram::TStatus status =
                    TResolverProgram::Status(*GlobalEngine(), choice, QDate::currentDate());
                self->lblResolver->setText(status.Program);
                self->lblResolverWarning->setText(status.Warning);
                self->lblResolverWarning->setVisible(!status.Warning.isEmpty());
                self->FShown = true;
                emit self->OnShown();
            },
            Qt::QueuedConnection);
    });
    // The thread deletes itself once it finishes; the box keeps no pointer to it.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void TResolverBox::ChooseProgram() {
    const QString strProgram =
        KrFileDialog::GetOpenFileName(this, btnResolverChoose->text().remove(u'&'),
                                      QDir::homePath() + QStringLiteral("/.local/bin"));
    // A cancelled dialog returns empty and keeps the current choice.
    if (!strProgram.isEmpty()) {
        FProgram = strProgram;
        Describe();
    }
}
