/*
 * Runs the program's bash completion function in a real bash against a sandbox full of hostile
 * names, and compares its sorted replies with the expected ones. initTestCase builds the sandbox
 * once: an executable named like the program, profile files beside it and same-named folders in
 * the working folder. Complete then sources the completion script, fills COMP_WORDS and COMP_CWORD
 * from the typed words and prints COMPREPLY. Each row also checks that no PWNED file appeared.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The bash completion of the command-line program, run by real bash on a program folder whose
// profiles and the folder's own subfolders carry names another user or a download could give:
// pressing Tab must never run them, split them or expand them.
class TestCompletion : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void repliesAreQuotedAndNothingRuns_data();
    void repliesAreQuotedAndNothingRuns();

private:
    // The replies, one a line, for the words typed so far (the last one being completed).
    QStringList Complete(const QStringList& words);

    QTemporaryDir FRoot;
};

namespace {

// Each name would do something if bash evaluated, split or globbed it: command substitution,
// backticks, a space, a glob and a command separator. The three that run a command all create
// PWNED in the working folder.
const QStringList kHostileNames{"$(touch PWNED)", "`touch PWNED`", "a b", "*", "x;touch PWNED"};

}  // namespace

void TestCompletion::initTestCase() {
    QVERIFY(FRoot.isValid());
    // An executable script that does nothing; Complete puts its folder first on PATH.
    const QString strProgram = FRoot.filePath("bin/halvex-cli");
    QVERIFY(QDir().mkpath(FRoot.filePath("bin/profiles")));
    QVERIFY(QDir().mkpath(FRoot.filePath("cwd")));
    QFile program(strProgram);
    QVERIFY(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n");
    program.close();
    QVERIFY(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Each hostile name, plus one ordinary name, becomes both an empty profile file and a
    // subfolder of the working folder, so profile completion and folder completion both meet them.
    for (const QString& strName : kHostileNames + QStringList{"invidious"}) {
        QFile profile(FRoot.filePath("bin/profiles/" + strName + ".dat"));
        QVERIFY(profile.open(QIODevice::WriteOnly));
        QVERIFY(QDir().mkpath(FRoot.filePath("cwd/" + strName)));
    }
}

QStringList TestCompletion::Complete(const QStringList& words) {
    QProcess bash;
    bash.setWorkingDirectory(FRoot.filePath("cwd"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PATH", FRoot.filePath("bin") + u':' + env.value("PATH"));
    bash.setProcessEnvironment(env);
    // The words go over as arguments, so that this side quotes nothing.
    bash.start("bash", QStringList{"-c",
                                   "source \"$0\"\n"
                                   "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
                                   "_halvex_cli\n"
                                   "printf '%s\\n' \"${COMPREPLY[@]}\"",
                                   HALVEX_SOURCE_DIR "/src/cli/halvex-cli.bash"} +
                           words);
    // A timeout or an error exit yields a single reply that no expected list holds, so the
    // comparison fails and shows it.
    if (!bash.waitForFinished(30000) || bash.exitCode() != 0) {
        qWarning("bash: %s", bash.readAllStandardError().constData());
        return {"(failed)"};
    }
    // printf with an empty COMPREPLY still prints one empty line, which removing empty strings
    // drops; sorting matches the sorted expected lists.
    QStringList replies = QString::fromUtf8(bash.readAllStandardOutput()).split(u'\n');
    replies.removeAll(QString());
    replies.sort();
    return replies;
}

void TestCompletion::repliesAreQuotedAndNothingRuns_data() {
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<QStringList>("replies");  // sorted
    QTest::newRow("every profile, quoted")
        << QStringList{"halvex-cli", "service", "use", ""} << QStringList{"\\$\\(touch\\ PWNED\\)",
                                                                          "\\*",
                                                                          "\\`touch\\ PWNED\\`",
                                                                          "a\\ b",
                                                                          "invidious",
                                                                          "sample",
                                                                          "x\\;touch\\ PWNED"};
    QTest::newRow("profiles by their first letters")
        << QStringList{"halvex-cli", "service", "use", "$("}
        << QStringList{"\\$\\(touch\\ PWNED\\)"};
    QTest::newRow("folders whole, never split or globbed")
        << QStringList{"halvex-cli", "get", "--to", ""}
        << QStringList{"$(touch PWNED)", "*", "`touch PWNED`", "a b", "invidious", "x;touch PWNED"};
    QTest::newRow("commands") << QStringList{"halvex-cli", "s"} << QStringList{"search", "service"};
}

void TestCompletion::repliesAreQuotedAndNothingRuns() {
    QFETCH(QStringList, words);
    QFETCH(QStringList, replies);
    QCOMPARE(Complete(words), replies);
    // touch runs in the working folder that Complete sets, so a PWNED file there means some name
    // was executed.
    QVERIFY(!QFile::exists(FRoot.filePath("cwd/PWNED")));
}

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_Completion.moc"
