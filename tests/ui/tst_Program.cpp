#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTest>

#include "TestSupport.h"
#include "framework/KrIniFile.h"

// The real desktop program, started as a user starts it, against a sandbox: its own program
// folder is the build's, every data folder is the sandbox's.
class TestProgram : public QObject {
    Q_OBJECT

    std::unique_ptr<TTestSandbox> FSandbox;
    QList<QProcess*> FRunning;

    QProcess* Start(const QStringList& arguments) {
        auto* process = new QProcess(this);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HALVEX_USER_DATA_HOME", FSandbox->UserDataHome());
        env.insert("HALVEX_COMMON_DATA_HOME", FSandbox->CommonDataHome());
        env.insert("XDG_RUNTIME_DIR", FSandbox->Root() + "runtime");
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(QStringLiteral(HALVEX_PROGRAM_DIR "/halvex"), arguments);
        FRunning.append(process);
        return process;
    }

    // Waits until the process's debug log holds the line.
    static bool WaitForLog(QProcess* process, const QString& strLine, QByteArray& log) {
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired()) {
            log += process->readAllStandardError();
            if (QString::fromUtf8(log).contains(strLine)) {
                return true;
            }
            if (process->state() == QProcess::NotRunning) {
                return false;
            }
            process->waitForReadyRead(200);
        }
        return false;
    }

    static bool Ends(QProcess* process, int iMs = 60000) {
        return process->state() == QProcess::NotRunning || process->waitForFinished(iMs);
    }

    // RunTimes of the one settings file the runs wrote, wherever the folder choice put it.
    QString StoredRunTimes() const {
        QDirIterator found(FSandbox->Root(), {"setting.dat"}, QDir::Files,
                           QDirIterator::Subdirectories);
        TKrIniFile settings;
        settings.LoadFromFile(found.hasNext() ? found.next() : QString());
        return settings.ReadString("setting", "RunTimes");
    }

private slots:
    void init() { FSandbox = std::make_unique<TTestSandbox>(); }

    void cleanup() {
        for (QProcess* process : std::as_const(FRunning)) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
        qDeleteAll(FRunning);
        FRunning.clear();
        FSandbox.reset();
    }

    void firstStartShowsTheWindow() {
        QProcess* first = Start({"-d"});
        QByteArray log;
        QVERIFY2(WaitForLog(first, "Main window shown, status: Ready", log), log.constData());
        QVERIFY2(WaitForLog(first, "Title: Halvex 0.1.0.0", log), log.constData());
        // The offscreen platform has no tray: the window minimises instead.
        QVERIFY(QString::fromUtf8(log).contains("No system tray: closing minimises the window"));
        QVERIFY(first->state() == QProcess::Running);
    }

    // A second start hands its parameter to the first and ends; a switch-like first parameter
    // hands nothing. -s then closes the running one.
    void secondStartHandsOverAndEnds() {
        QProcess* first = Start({"-d"});
        QByteArray log;
        QVERIFY2(WaitForLog(first, "Title: Halvex", log), log.constData());

        const QString strParam = QStringLiteral("/home/ann/Liebeslied – 夜.txt");
        QProcess* second = Start({strParam});
        QVERIFY(Ends(second));
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(WaitForLog(first, "Command parameter handed over: " + strParam, log),
                 log.constData());
        QProcess* third = Start({"/x"});
        QVERIFY(Ends(third));
        QVERIFY(first->state() == QProcess::Running);

        QProcess* closer = Start({"-s"});
        QVERIFY(Ends(closer));
        QVERIFY(Ends(first));
        QCOMPARE(first->exitStatus(), QProcess::NormalExit);
        QCOMPARE(first->exitCode(), 0);
        QVERIFY(!QString::fromUtf8(log).contains("Command parameter handed over: /x"));
        // Every start counted itself, the short ones too, and the first one's writes at its end
        // kept their counts.
        QCOMPARE(StoredRunTimes(), QStringLiteral("4"));
    }

    // A killed instance leaves its lock (freed by the kernel) and its socket: the next start
    // is the first again.
    void startAfterAKill() {
        QProcess* first = Start({"-d"});
        QByteArray log;
        QVERIFY2(WaitForLog(first, "Title: Halvex", log), log.constData());
        first->kill();
        QVERIFY(Ends(first));
        QVERIFY(!QDir(FSandbox->Root() + "runtime").entryList({"*.sock"}, QDir::System).isEmpty());

        QProcess* next = Start({"-d"});
        QByteArray nextLog;
        QVERIFY2(WaitForLog(next, "Title: Halvex", nextLog), nextLog.constData());
        QProcess* closer = Start({"-s"});
        QVERIFY(Ends(closer));
        QVERIFY(Ends(next));
    }

    void installSwitchTouchesNothing_data() {
        QTest::addColumn<QString>("argument");
        QTest::newRow("i") << "/i";
        QTest::newRow("U") << "-U";
    }
    void installSwitchTouchesNothing() {
        QFETCH(QString, argument);
        QDir(FSandbox->UserDataHome()).removeRecursively();
        QProcess* process = Start({argument});
        QVERIFY(Ends(process));
        QCOMPARE(process->exitCode(), 0);
        QVERIFY(!QFileInfo::exists(FSandbox->UserDataHome()));
    }
};

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_Program.moc"
