/*
 * Shows a one-line status text and keeps the text that was shown before the latest SetStatusInfo,
 * so SetBackInfo can restore it. Every change emits StatusInfoChange. The first frame built is the
 * one frmStatus() returns.
 */
#include "ui/frmStatus.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace {
// QPointer becomes null when the frame is destroyed, so frmStatus() then returns null instead of a
// dangling pointer.
QPointer<TfrmStatus> g_frmStatus;
}

TfrmStatus* frmStatus() {
    return g_frmStatus;
}

TfrmStatus::TfrmStatus(QWidget* parent) : QWidget(parent), lblStatusInfo(new QLabel(this)) {
    setObjectName(QStringLiteral("frmStatus"));
    lblStatusInfo->setObjectName(QStringLiteral("lblStatusInfo"));
    lblStatusInfo->setTextFormat(Qt::PlainText);  // texts may quote song titles
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblStatusInfo);
    // Only the first instance registers; a later one does not replace it while it lives.
    if (!g_frmStatus) {
        g_frmStatus = this;
    }
}

void TfrmStatus::SetStatusInfo(const QString& aInfo) {
    FBackInfo = FStatusInfo;
    Show(aInfo);
}

void TfrmStatus::SetBackInfo() {
    // Show leaves FBackInfo unchanged, so calling SetBackInfo twice shows the same text.
    Show(FBackInfo);
}

void TfrmStatus::Show(const QString& strInfo) {
    FStatusInfo = strInfo;
    lblStatusInfo->setText(strInfo);
    emit StatusInfoChange();
}
