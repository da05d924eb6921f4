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

#include <acl/libacl.h>
#include <sys/acl.h>
#include <unistd.h>

namespace {
QStringList g_logged;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged << message;
}

// The rights of the current user's named entry in a folder's list, as "rwx" letters.
QString userRights(const QString &path, acl_type_t type)
{
    acl_t acl = acl_get_file(QFile::encodeName(path).constData(), type);
    if (!acl)
        return QStringLiteral("no list");
    QString rights = QStringLiteral("no entry");
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        acl_get_tag_type(entry, &tag);
        if (tag != ACL_USER)
            continue;
        auto *uid = static_cast<uid_t *>(acl_get_qualifier(entry));
        if (*uid == geteuid()) {
            acl_permset_t permset;
            acl_get_permset(entry, &permset);
            rights = QString(acl_get_perm(permset, ACL_READ) ? "r" : "-") +
                     (acl_get_perm(permset, ACL_WRITE) ? "w" : "-") +
                     (acl_get_perm(permset, ACL_EXECUTE) ? "x" : "-");
        }
        acl_free(uid);
    }
    acl_free(acl);
    return rights;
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
        QTimer::singleShot(200, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            title = box->windowTitle();
            styleSheet = box->styleSheet();
            text = box->text();
            format = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"))->textFormat();
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            box->buttons().first()->click();
        });
        CCommonFun::showMessage(QStringLiteral("提示"),
                                QStringLiteral("<font color=red size=5>出错了</font>"), &parent);
        QCOMPARE(title, QStringLiteral("提示"));
        QCOMPARE(styleSheet, QStringLiteral("background-color:white"));
        QCOMPARE(text, QStringLiteral("<font color=red size=5>出错了</font>"));
        QVERIFY(format == Qt::AutoText || format == Qt::RichText);
        QCOMPARE(buttons, QStringList{QStringLiteral("确定")});
    }

    void folderAccess()
    {
        QTemporaryDir dir;
        const QString folder = dir.path();
        QFile child(dir.filePath(QStringLiteral("child.txt")));
        QVERIFY(child.open(QIODevice::WriteOnly));
        child.close();
        const QString user = CCommonFun::currentUserName();
        QVERIFY(!user.isEmpty());

        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        CCommonFun::protectFolderAccess(folder, user);
        qInstallMessageHandler(previous);
        QCOMPARE(g_logged, QStringList({QStringLiteral("addGroup sucess1\n"),
                                        QStringLiteral("addGroup sucess2\n"),
                                        QStringLiteral("addGroup sucess3\n")}));
        QCOMPARE(userRights(folder, ACL_TYPE_ACCESS), QStringLiteral("rwx"));
        QCOMPARE(userRights(child.fileName(), ACL_TYPE_ACCESS), QStringLiteral("rwx"));

        QVERIFY(CCommonFun::grantFolderAccess(folder, user));
        QCOMPARE(userRights(folder, ACL_TYPE_DEFAULT), QStringLiteral("rwx"));
        // What is made inside later inherits the entry.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("later")));
        QCOMPARE(userRights(dir.filePath(QStringLiteral("later")), ACL_TYPE_ACCESS),
                 QStringLiteral("rwx"));
    }

    void folderAccessFailures_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("trustee");
        QTest::newRow("missing folder") << "/nonexistent/kelmora" << CCommonFun::currentUserName();
        QTest::newRow("unknown account") << QDir::tempPath() << "no-such-user-kelmora";
    }
    void folderAccessFailures()
    {
        QFETCH(QString, folder);
        QFETCH(QString, trustee);
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        QVERIFY(!CCommonFun::grantFolderAccess(folder, trustee));
        CCommonFun::protectFolderAccess(folder, trustee);
        qInstallMessageHandler(previous);
        QVERIFY(g_logged.isEmpty());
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
        page.close();
        const QString html = CCommonFun::loadHtml(QUrl::fromLocalFile(path));
        QVERIFY2(html.contains(QStringLiteral("试用问题")), qPrintable(html));
        QVERIFY(html.contains(QStringLiteral("data-ran=\"1\"")));
        // A page that cannot be loaded still returns.
        CCommonFun::loadHtml(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.html"))));
    }
};

KELMORA_BROWSER_TEST_MAIN(TestCommonFun)
#include "TestCommonFun.moc"
