/*
 * Tests the helpers of CCommonFun against real widgets, real folders in temporary places and a
 * real page load. The largest part drives chooseProgramDataFolder through a table of cases: a row
 * describes the two folders, the test builds them, calls the function once and then looks at the
 * choice, the copied files and their modes. Small helpers read the state of the disk directly, so
 * the checks do not lean on the code under test. Log output is collected in a global list by a
 * message handler that the test installs and takes out again.
 */
#include "CAppState.h"
#include "CCommonFun.h"
#include "TestSupport.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
QStringList g_logged;
// Qt takes a message handler as a plain function pointer, which cannot carry an object along; that
// is why the messages go to a global list.
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged << message;
}

// The folder's mode bits and its access lists as stored (empty when it has none).
QString permissionState(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (stat(name.constData(), &info) != 0)
        return QStringLiteral("missing");
    // A folder with mode 0755 and no access lists gives "755 - -"; comparing two such strings
    // shows a change in either the mode or the lists' sizes.
    QString state = QString::number(info.st_mode & 07777, 8);
    for (const char *list : {"system.posix_acl_access", "system.posix_acl_default"}) {
        char value[1024];
        const ssize_t size = getxattr(name.constData(), list, value, sizeof value);
        state += QLatin1Char(' ') + (size < 0 ? QStringLiteral("-") : QString::number(size));
    }
    return state;
}

// Uses lstat, so a link is reported itself and not what it points to. A missing path gives -1,
// which equals no mode, so a comparison with 0600 fails as it should.
int modeOf(const QString &path)
{
    struct stat info = {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// The file is closed, and so flushed, when the local QFile goes out of scope; the content is on
// hand for other readers once this returns.
bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// A missing file and an empty one both give an empty array. The row with nothing shipped relies on
// this: its empty expectedSettings stands for a file that was not made.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestCommonFun : public QObject
{
    Q_OBJECT

private slots:
    void backgrounds()
    {
        QWidget widget;
        CCommonFun::setBackground(&widget, 10, 20, 30);
        // QPalette keeps a separate colour for each group, so a background set for the active
        // group alone would change when the window loses focus or is disabled.
        for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            QCOMPARE(widget.palette().color(group, QPalette::Window), QColor(10, 20, 30));
        CCommonFun::setMainBackground(&widget);
        QCOMPARE(widget.palette().color(QPalette::Window), QColor(119, 157, 238));
    }

    void messageBox()
    {
        QWidget parent;
        QString title, styleSheet, text;
        QStringList buttons;
        Qt::TextFormat format = Qt::PlainText;
        // showMessage does not return until its box is closed, so the timer is started first and
        // fires inside the box's own event loop. Capturing by reference is fine because the locals
        // outlive that loop.
        QTimer::singleShot(200, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            styleSheet = box->styleSheet();
            text = box->text();
            format = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->textFormat();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            // The click closes the box and lets showMessage return, so everything needed from the
            // box has to be copied before it.
            box->buttons().first()->click();
        });
        CCommonFun::showMessage(QStringLiteral("提示"),
                                QStringLiteral("<font color=red size=5>出错了</font>"), &parent);
        QCOMPARE(title, QStringLiteral("提示"));
        QCOMPARE(styleSheet, QStringLiteral("background-color:white"));
        QCOMPARE(text, QStringLiteral("<font color=red size=5>出错了</font>"));
        // Either format renders the font markup. The variable starts as PlainText, so the check
        // also fails if the label was never read.
        QVERIFY(format == Qt::AutoText || format == Qt::RichText);
        QCOMPARE(buttons, QStringList{QStringLiteral("确定")});
    }

    // Which folder the program writes in, and what the user's folder starts with: closed to
    // others, whoever made it, with copies only the user can read.
    void dataFolderChoice_data()
    {
        // Handed to the function as an argument only; the test does not change the program
        // folder's own permissions to match.
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("userFolder");
        QTest::addColumn<bool>("shipped");
        QTest::addColumn<QByteArray>("userSettings");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QByteArray>("expectedSettings");
        // "P" is the program folder, "U" the user's; the user's folder lies two levels down.
        QTest::newRow("writable program folder")
            << true << false << "U" << true << QByteArray() << "P" << QByteArray();
        QTest::newRow("read-only: first start copies the shipped files")
            << false << false << "U" << true << QByteArray() << "U"
            << QByteArray("[main]\nwaitwin=6\n");
        QTest::newRow("read-only: the user's saved settings stay")
            << false << false << "U" << true << QByteArray("[main]\nwaitwin=9\n") << "U"
            << QByteArray("[main]\nwaitwin=9\n");
        QTest::newRow("read-only, nothing shipped: no settings to start from")
            << false << false << "U" << false << QByteArray() << "U" << QByteArray();
        QTest::newRow("read-only, user folder cannot be made")
            << false << false << "blocked" << true << QByteArray() << "P" << QByteArray();
        QTest::newRow("read-only, no user data folder")
            << false << false << "" << true << QByteArray() << "P" << QByteArray();
        // The superuser may write in an installed program folder, the template of every
        // user's folder; it keeps to a folder of its own like anyone else.
        QTest::newRow("installed and writable: the user's folder")
            << true << true << "U" << true << QByteArray() << "U"
            << QByteArray("[main]\nwaitwin=6\n");
        QTest::newRow("installed and read-only: the user's folder")
            << false << true << "U" << true << QByteArray() << "U"
            << QByteArray("[main]\nwaitwin=6\n");
    }
    void dataFolderChoice()
    {
        QFETCH(bool, writable);
        QFETCH(bool, installed);
        QFETCH(QString, userFolder);
        QFETCH(bool, shipped);
        QFETCH(QByteArray, userSettings);
        QFETCH(QString, expected);
        QFETCH(QByteArray, expectedSettings);

        QTemporaryDir dir;
        const QString program = dir.filePath(QStringLiteral("program"));
        QVERIFY(QDir().mkpath(program));
        if (shipped) {
            QVERIFY(writeFile(program + QStringLiteral("/cxauto.xdv"), "[main]\nwaitwin=6\n"));
            QVERIFY(writeFile(program + QStringLiteral("/geans.xde"), "var code=\"\";"));
            // Installed files are often read-only; the user's copies must not be.
            for (const char *name : {"/cxauto.xdv", "/geans.xde"})
                QVERIFY(QFile::setPermissions(program + QLatin1String(name), QFile::ReadOwner |
                                                                                 QFile::ReadGroup |
                                                                                 QFile::ReadOther));
        }
        if (installed)
            QVERIFY(writeFile(program + QStringLiteral("/kelmora-installed"), "installed\n"));
        QString user;
        if (userFolder == QStringLiteral("U")) {
            user = dir.filePath(QStringLiteral("home/data/KelmoraS"));
        } else if (userFolder == QStringLiteral("blocked")) {
            // A file where a folder on the way should be.
            QVERIFY(writeFile(dir.filePath(QStringLiteral("home")), "x"));
            // A path that runs through a plain file cannot be made even by the superuser, whom
            // mode bits would not stop.
            user = dir.filePath(QStringLiteral("home/data/KelmoraS"));
        }
        if (!userSettings.isEmpty()) {
            // Left open to others by an older version.
            QVERIFY(QDir().mkpath(user));
            QVERIFY(chmod(QFile::encodeName(user).constData(), 0755) == 0);
            QVERIFY(writeFile(user + QStringLiteral("/cxauto.xdv"), userSettings));
        }
        // Settings that were there before keep the mode they had, so they are left out of the 0600
        // check on copies below.
        const bool userSettingsBefore = !userSettings.isEmpty();

        const QString chosen = CCommonFun::chooseProgramDataFolder(program, writable, user);
        QCOMPARE(chosen, expected == QStringLiteral("P") ? program : user);
        if (expected == QStringLiteral("P")) {
            // Nothing is made for the user when the program does not write there.
            QVERIFY(user.isEmpty() || !QFileInfo::exists(user));
            return;
        }
        const QString settings = user + QStringLiteral("/cxauto.xdv");
        QCOMPARE(readFile(settings), expectedSettings);
        // The second file is copied whenever it is shipped, also in the row where the user already
        // has settings: each file is decided for itself.
        QCOMPARE(QFileInfo::exists(user + QStringLiteral("/geans.xde")), shipped);
        // Holds for a folder just made and for the one set to 0755 above, which has to be closed
        // again.
        QCOMPARE(modeOf(user), 0700);
        // The copies made: the user's to change, nobody else's to read.
        for (const QString &copy : {settings, user + QStringLiteral("/geans.xde")}) {
            if (QFileInfo::exists(copy) && !(copy == settings && userSettingsBefore))
                QVERIFY2(modeOf(copy) == 0600, qPrintable(copy));
        }
        // The shipped files stay as they were.
        if (shipped)
            QCOMPARE(readFile(program + QStringLiteral("/cxauto.xdv")),
                     QByteArray("[main]\nwaitwin=6\n"));
    }

    void folderWritable()
    {
        QTemporaryDir dir;
        QVERIFY(CCommonFun::folderWritable(dir.path()));
        QVERIFY(!CCommonFun::folderWritable(dir.filePath(QStringLiteral("missing"))));
        const QString readOnly = dir.filePath(QStringLiteral("read-only"));
        QVERIFY(QDir().mkdir(readOnly));
        QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
        // The superuser writes anywhere; everyone else is held by the mode bits.
        QCOMPARE(CCommonFun::folderWritable(readOnly), geteuid() == 0);
        QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // The start-up step names the folder in use and leaves every permission as it was.
    void prepareProgramFolder()
    {
        // This is the real folder of the test program, not a temporary one, so the test needs it
        // to be writable.
        const QString folder = QCoreApplication::applicationDirPath();
        const QString before = permissionState(folder);
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        const bool writable = CCommonFun::prepareProgramFolder();
        // Put back before the checks: a failing check leaves the method at once and would
        // otherwise leave captureLog installed for the tests that follow.
        qInstallMessageHandler(previous);
        QVERIFY(writable);
        QCOMPARE(CCommonFun::programDataFolder(), folder);
        QCOMPARE(g_logged, QStringList(QStringLiteral("数据文件夹:") + folder));
        QCOMPARE(permissionState(folder), before);
    }

    void loadHtmlReadsLoadedPage()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.html"));
        QFile page(path);
        QVERIFY(page.open(QIODevice::WriteOnly));
        // The script's change shows that the HTML is taken after the page ran.
        page.write("<html><body><p id='q'>试用问题</p>"
                   "<script>document.getElementById('q').setAttribute('data-ran','1')</script>"
                   "</body></html>");
        // Closing flushes the buffered text; the page would otherwise be loaded from a file that
        // may still be empty.
        page.close();
        const QString html = CCommonFun::loadHtml(QUrl::fromLocalFile(path));
        QVERIFY2(html.contains(QStringLiteral("试用问题")), qPrintable(html));
        // The source holds this attribute only as text inside the script, with other quotes and a
        // comma, so a match can come only from the page after the script ran.
        QVERIFY(html.contains(QStringLiteral("data-ran=\"1\"")));
        // A page that cannot be loaded still returns.
        CCommonFun::loadHtml(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.html"))));
    }
};

// The .moc file is included below because the class with Q_OBJECT is declared in a .cpp file.
KELMORA_BROWSER_TEST_MAIN(TestCommonFun)
#include "TestCommonFun.moc"
