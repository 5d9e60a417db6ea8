#pragma once

#include <QDialog>
#include <QList>

#include "search/ServiceCheck.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

// The first start's question: where to look for music. Each answer is a row of its own (a
// choice, one line that explains it and the controls it needs), so another service joins as one
// more row. The answer is stored as the Service page of Options stores it, and that page
// changes it later.
class TfrmFirstStart : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFirstStart(QWidget* owner = nullptr);
    ~TfrmFirstStart() override;

    // Asks, and stores the answer; whether the user answered.
    static bool Execute(QWidget* owner);

    // The profile of the chosen row: the sample catalogue's name, or a shipped profile's.
    QString ChosenProfile() const;

private:
    struct TRow {
        QString Profile;
        QRadioButton* Choice = nullptr;
        // Shown, and enabled, only while the row is chosen.
        QWidget* Details = nullptr;
    };

    // A row: its radio button, its explaining line and the widget with its own controls.
    TRow& AddRow(QVBoxLayout* column, const QString& strProfile, const char* strChoice,
                 const char* strNote, QWidget* details = nullptr);
    QWidget* InstanceControls();
    void UpdateRows();
    void StartTest();
    // Stores the chosen service; false (and why, in the window) when it cannot be.
    bool Save();

    QList<TRow> FRows;
    QLineEdit* edtInstance = nullptr;
    QPushButton* btnTest = nullptr;
    QLabel* lblTestResult = nullptr;
    QPushButton* btnOk = nullptr;
    TServiceCheck FCheck;
};
