#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: name, version, copyright and translator, the support link and, where the
// configuration asks for them, the licence-agreement and privacy links. Its texts are composed
// once, when it is first opened.
class TfrmKrAboutForm : public QDialog {
    Q_OBJECT
public:
    explicit TfrmKrAboutForm(QWidget* owner);

    // The About command: the box is made on first use and kept by its owner; opening it while
    // it shows does nothing.
    static void AppAbout(QWidget* owner);

private:
    QPushButton* NewLink(QWidget* parent, const char* strName, const QString& strURL);

    QLabel* lbInfo;
    QPushButton* btnEULA;
    QPushButton* btnPrivaryPolicy;
    QPushButton* lblSupport;
    QPushButton* btnOK;
};
