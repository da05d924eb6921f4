#include "CConfig.h"
#include "CManualRun.h"
#include "CShopSim.h"
#include "DesktopProbe.h"
#include "ProgramPlace.h"
#include "TestSupport.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using TestSupport::readHistory;

namespace {
const QString kTestUser = QStringLiteral("kelmora-pkgtest");
const QString kProgramFolder = QStringLiteral("/opt/kelmora");
const QString kAppId = QStringLiteral("com.kelmora.kelmora");

// Runs a command to its end; what it printed, or a null string when it failed.
QString runCommand(const QString &program, const QStringList &args, int timeoutMs = 180000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << program << args.join(QLatin1Char(' '))
                             << "failed:" << process.readAll().right(4000);
        return {};
    }
    const QString output = QString::fromUtf8(process.readAll());
    return output.isNull() ? QStringLiteral("") : output;
}

// Every entry below the folder, with what lstat() tells of it.
QList<QPair<QString, struct stat>> entriesBelow(const QString &root)
{
    QList<QPair<QString, struct stat>> entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat info;
        if (lstat(QFile::encodeName(path).constData(), &info) == 0)
            entries.append({path, info});
    }
    return entries;
}

// Each entry below the folder with its size, mode, owner and modification time.
QStringList treeState(const QString &root)
{
    QStringList state;
    for (const auto &[path, info] : entriesBelow(root))
        state << QStringLiteral("%1 %2 %3 %4 %5.%6")
                     .arg(path)
                     .arg(info.st_size)
                     .arg(info.st_mode, 0, 8)
                     .arg(info.st_uid)
                     .arg(info.st_mtim.tv_sec)
                     .arg(info.st_mtim.tv_nsec);
    state.sort();
    return state;
}

// The entries below the folder that belong to someone else than the user.
QStringList ownedByOthers(const QString &root, uid_t uid)
{
    QStringList others;
    for (const auto &[path, info] : entriesBelow(root)) {
        if (info.st_uid != uid)
            others << path;
    }
    return others;
}

// The folder and the entries below it whose mode is not the owner's alone (folders 0700, files
// 0600), with their modes; links and the paths to leave out are not looked at.
QStringList notPrivate(const QString &root, const QStringList &leaveOut)
{
    QList<QPair<QString, struct stat>> entries = entriesBelow(root);
    struct stat info;
    if (lstat(QFile::encodeName(root).constData(), &info) == 0)
        entries.prepend({root, info});
    QStringList open;
    for (const auto &[path, entry] : entries) {
        if (S_ISLNK(entry.st_mode) || leaveOut.contains(path))
            continue;
        const unsigned mode = entry.st_mode & 07777;
        if (mode != (S_ISDIR(entry.st_mode) ? 0700u : 0600u))
            open << QStringLiteral("%1 %2").arg(path).arg(mode, 0, 8);
    }
    return open;
}

bool giveTo(const QString &path, uid_t uid, gid_t gid)
{
    return chown(QFile::encodeName(path).constData(), uid, gid) == 0;
}

// The installed program of an unpacked package, run by an ordinary user whose home lies in
// the test's folder. Run by the superuser, the test switches to a user account of its own;
// run by anyone else, it runs the program itself from an install tree it may not write.
class InstalledProgram : public ProgramPlace
{
public:
    QString root;
    QString home;
    uid_t uid = 0;
    gid_t gid = 0;
    bool switchUser = false;

    QString programFolder() const { return root + kProgramFolder; }
    QString dataFolder() const override { return home + QStringLiteral("/.local/share/KelmoraS"); }
    QString databasePath() const override { return dataFilePath(QStringLiteral("mlauicens.dll")); }

    QProcess *start(QObject *parent = nullptr, const QStringList &args = {}) const override
    {
        // The user's own session: no folders of this process's user leak into the run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const QString &name : env.keys()) {
            if (name.startsWith(QStringLiteral("XDG_")) || name == QStringLiteral("APPDATA") ||
                name == QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"))
                env.remove(name);
        }
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
        env.insert(QStringLiteral("USER"), switchUser ? kTestUser : qEnvironmentVariable("USER"));

        auto *process = new QProcess(parent);
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(home);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        const QString executable = programFolder() + QStringLiteral("/kelmora");
        if (switchUser)
            process->start(QStringLiteral("setpriv"),
                           QStringList{QStringLiteral("--reuid"), QString::number(uid),
                                       QStringLiteral("--regid"), QString::number(gid),
                                       QStringLiteral("--clear-groups"), QStringLiteral("--"),
                                       executable} +
                               args);
        else
            process->start(executable, args);
        return process;
    }
};
} // namespace

// The Debian package as a user meets it: built from this tree, unpacked into a root of its
// own, and run there by an ordinary user on a virtual display. The install tree is read-only
// for the user, so everything the program writes goes to the user's folders; the settings
// saved in the settings dialog on the first start are what the second start applies with.
class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void packageContents();
    void runsForAnOrdinaryUser();
    void cleanupTestCase();

private:
    bool prepareUser();
    void openSettingsAndSavePositions(const QPoint &apply, const QPoint &submit);

    QTemporaryDir m_dir;
    QString m_deb;
    InstalledProgram m_program;
    CShopSim m_sim;
    QStringList m_installedTree;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The user must reach the install tree and its home through the test's folder.
    QVERIFY(QFile::setPermissions(
        m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));

    // The package, made by CPack from the built tree into a folder of the test's own.
    const QString packages = m_dir.filePath(QStringLiteral("packages"));
    QVERIFY(!runCommand(QStringLiteral("cpack"),
                        {QStringLiteral("--config"),
                         QStringLiteral(KELMORA_BUILD_DIR "/CPackConfig.cmake"),
                         QStringLiteral("-B"), packages})
                 .isNull());
    const QString arch =
        runCommand(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).trimmed();
    QVERIFY(!arch.isEmpty());
    m_deb = packages + QStringLiteral("/kelmora_%1_%2.deb").arg(KELMORA_VERSION, arch);
    QVERIFY2(QFileInfo::exists(m_deb), qPrintable(m_deb));

    m_program.root = m_dir.filePath(QStringLiteral("root"));
    QVERIFY(!runCommand(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_program.root})
                 .isNull());
    QVERIFY(prepareUser());

    // The administrator points the shipped settings at the local shop with an account that
    // logs in by itself; each user's first start copies them. The click positions it leaves,
    // worked out for a page at the screen's corner, miss the buttons: the user calibrates them.
    QVERIFY(m_sim.start() != 0);
    const QString shipped = m_program.programFolder() + QStringLiteral("/cxauto.xdv");
    CManualRun::writeShopSettings(shipped, m_sim, QStringLiteral("buyer1"), QStringLiteral("pass1"),
                                  1, QPoint());
    if (!m_program.switchUser)
        QVERIFY(!runCommand(QStringLiteral("chmod"),
                            {QStringLiteral("-R"), QStringLiteral("a-w"), m_program.root})
                     .isNull());
    m_installedTree = treeState(m_program.root);
}

// An ordinary user with a home in the test's folder: the test's own account when the test
// runs as the superuser, else the user running it.
bool TestPackage::prepareUser()
{
    m_program.home = m_dir.filePath(QStringLiteral("home"));
    m_program.switchUser = geteuid() == 0;
    if (m_program.switchUser && !getpwnam(qPrintable(kTestUser)))
        runCommand(QStringLiteral("useradd"),
                   {QStringLiteral("--system"), QStringLiteral("--no-create-home"),
                    QStringLiteral("--home-dir"), QStringLiteral("/nonexistent"),
                    QStringLiteral("--shell"), QStringLiteral("/usr/sbin/nologin"),
                    QStringLiteral("--user-group"), kTestUser});
    const passwd *user =
        m_program.switchUser ? getpwnam(qPrintable(kTestUser)) : getpwuid(geteuid());
    if (!user) {
        qWarning() << "no user account to run the program";
        return false;
    }
    m_program.uid = user->pw_uid;
    m_program.gid = user->pw_gid;
    // The home, the runtime folder and the "debug" marker in the user's program folder,
    // which also asks for the log the run is followed by.
    const QString runtime = m_program.home + QStringLiteral("/runtime");
    const QString marker = m_program.dataFilePath(QStringLiteral("debug"));
    if (!QDir().mkpath(runtime) || !QDir().mkpath(marker))
        return false;
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Open to others, as an older version left it: the program closes it.
    QFile::setPermissions(m_program.dataFolder(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ReadGroup |
                                                      QFile::ExeGroup | QFile::ReadOther |
                                                      QFile::ExeOther);
    for (QString path = marker; path.startsWith(m_program.home); path = QFileInfo(path).path()) {
        if (!giveTo(path, m_program.uid, m_program.gid))
            return false;
    }
    return giveTo(runtime, m_program.uid, m_program.gid);
}

void TestPackage::packageContents()
{
    // Dependencies: what the executable links, found by the packaging, and what Qt loads by
    // name at run time.
    const QString depends = runCommand(QStringLiteral("dpkg-deb"),
                                       {QStringLiteral("-f"), m_deb, QStringLiteral("Depends")});
    for (const char *package : {"libqt6webenginewidgets6", "libqt6core5compat6", "libsodium23",
                                "libxtst6", "libqt6sql6-sqlite", "libqt6webenginecore6-bin"})
        QVERIFY2(depends.contains(QLatin1String(package)), qPrintable(depends));

    const QString root = m_program.root;
    // The marker that keeps every user, the superuser included, out of the program folder.
    for (const QString &name : {QStringLiteral("kelmora"), QStringLiteral("cxauto.xdv"),
                                QStringLiteral("geans.xde"), QStringLiteral("kelmora-installed")})
        QVERIFY2(QFileInfo(m_program.programFolder() + QLatin1Char('/') + name).isFile(),
                 qPrintable(name));
    QVERIFY(QFileInfo(m_program.programFolder() + QStringLiteral("/kelmora")).isExecutable());

    // The launcher on the PATH starts the program in its folder.
    const QString launcher = root + QStringLiteral("/usr/bin/kelmora");
    QVERIFY(QFileInfo(launcher).isExecutable());
    QFile launcherFile(launcher);
    QVERIFY(launcherFile.open(QIODevice::ReadOnly));
    QVERIFY(launcherFile.readAll().contains("exec \"/opt/kelmora/kelmora\" \"$@\""));

    const QString desktopFile =
        root + QStringLiteral("/usr/share/applications/%1.desktop").arg(kAppId);
    QSettings entry(desktopFile, QSettings::IniFormat);
    QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Exec")).toString(),
             QStringLiteral("kelmora"));
    QCOMPARE(entry.value(QStringLiteral("Desktop Entry/Icon")).toString(), kAppId);
    QVERIFY(!entry.value(QStringLiteral("Desktop Entry/Name")).toString().isEmpty());
    QVERIFY(entry.value(QStringLiteral("Desktop Entry/Name[zh_CN]"))
                .toString()
                .contains(QStringLiteral("试用")));
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const QImage icon(
            root +
            QStringLiteral("/usr/share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(kAppId));
        QCOMPARE(icon.size(), QSize(size, size));
    }
    const QString metainfo =
        root + QStringLiteral("/usr/share/metainfo/%1.metainfo.xml").arg(kAppId);

    // What the desktop's own checkers say of the two files.
    const QString desktopCheck = runCommand(QStringLiteral("desktop-file-validate"), {desktopFile});
    QVERIFY(!desktopCheck.isNull());
    QCOMPARE(desktopCheck.trimmed(), QString());
    const QString metainfoCheck =
        runCommand(QStringLiteral("appstreamcli"),
                   {QStringLiteral("validate"), QStringLiteral("--no-net"),
                    QStringLiteral("--pedantic"), QStringLiteral("--no-color"), metainfo});
    QVERIFY(!metainfoCheck.isNull());
    QVERIFY2(!metainfoCheck.contains(QRegularExpression(QStringLiteral("^[EWIP]:"),
                                                        QRegularExpression::MultilineOption)),
             qPrintable(metainfoCheck));
    QFile metainfoFile(metainfo);
    QVERIFY(metainfoFile.open(QIODevice::ReadOnly));
    const QByteArray component = metainfoFile.readAll();
    QVERIFY(component.contains("<release version=\"" KELMORA_VERSION "\""));
    QVERIFY(component.contains("<screenshot type=\"default\">"));
}

void TestPackage::openSettingsAndSavePositions(const QPoint &apply, const QPoint &submit)
{
    const QRect tile =
        DesktopProbe::colourBox(DesktopProbe::screenshot(), CManualRun::kSettingsTileColour);
    QVERIFY2(!tile.isEmpty(), "the toolbar's settings picture is not on the screen");
    DesktopProbe::click(tile.center());
    const QString title = QStringLiteral("功能设置");
    QVERIFY(TestSupport::waitForWindowCount(title, 1, 15000));
    const QString dialog = DesktopProbe::windowsNamed(title).first();
    DesktopProbe::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialog});

    // As a user at the keyboard: the fields in their order from the first one, the wait
    // time; a field entered by Tab has its text selected, so typing replaces it.
    const auto tabs = [](int count) {
        for (int i = 0; i < count; ++i)
            DesktopProbe::key(QStringLiteral("Tab"));
    };
    const auto type = [](int value) {
        DesktopProbe::xdotool({QStringLiteral("type"), QStringLiteral("--delay"),
                               QStringLiteral("40"), QString::number(value)});
    };
    tabs(3);
    type(apply.x());
    tabs(1);
    type(apply.y());
    tabs(5);
    type(submit.x());
    tabs(1);
    type(submit.y());
    DesktopProbe::key(QStringLiteral("Return"));
    QVERIFY(TestSupport::waitForWindowCount(title, 0, 10000));
}

void TestPackage::runsForAnOrdinaryUser()
{
    const QString userSettings = m_program.dataFilePath(QStringLiteral("cxauto.xdv"));
    const QString group =
        CConfig::positionGroup(QGuiApplication::primaryScreen()->size()) + QLatin1Char('/');

    // First start: the user's program folder is made from the shipped settings; the program
    // logs in by itself and shows the trial home; the user calibrates and saves the positions.
    QPoint apply, submit;
    {
        CManualRun run(m_sim, m_program);
        QVERIFY(run.start());
        QCOMPARE(DesktopProbe::windowsNamed(CManualRun::kTitle).size(), 1);
        QVERIFY(m_program.logText().contains(QStringLiteral("[debug] 数据文件夹:") +
                                             m_program.dataFolder() + QStringLiteral("\r\n")));
        QVERIFY(m_program.logText().contains(QStringLiteral("已经成功登录到淘宝")));
        QVERIFY(QFileInfo(userSettings).isFile());
        QVERIFY(QFileInfo(m_program.dataFilePath(QStringLiteral("geans.xde"))).isFile());
        QVERIFY(QFileInfo(m_program.dataFilePath(QStringLiteral("image"))).isDir());
        QVERIFY(QFileInfo(m_program.databasePath()).isFile());
        // The administrator's coded password is sealed in the user's copy at the first start.
        QVERIFY(QSettings(userSettings, QSettings::IniFormat)
                    .value(QStringLiteral("main/lgpasswd"))
                    .toByteArray()
                    .startsWith("enc1:"));

        apply = run.documentOrigin() + CShopSim::kApplyButton.center();
        submit = run.documentOrigin() + CShopSim::kSubmitButton.center();
        openSettingsAndSavePositions(apply, submit);
        if (QTest::currentTestFailed())
            return;
        const QSettings saved(userSettings, QSettings::IniFormat);
        QCOMPARE(saved.value(group + QStringLiteral("main_x")).toInt(), apply.x());
        QCOMPARE(saved.value(group + QStringLiteral("main_y")).toInt(), apply.y());
        QCOMPARE(saved.value(group + QStringLiteral("tibtn_x")).toInt(), submit.x());
        QCOMPARE(saved.value(group + QStringLiteral("tibtn_y")).toInt(), submit.y());
        // The password is now kept protected with this user's key.
        QVERIFY(saved.value(QStringLiteral("main/lgpasswd")).toByteArray().startsWith("enc1:"));
    }

    // Second start: the saved settings log in (the protected password) and apply with the
    // calibrated clicks; the screenshots and the history land in the user's folders.
    const int received = int(m_sim.applications().size());
    CManualRun run(m_sim, m_program);
    QVERIFY(run.start());
    QVERIFY(run.openItem(0));
    QVERIFY(run.applyWithF2());
    QCOMPARE(run.lastResult(), QStringLiteral("申请成功"));
    DesktopProbe::screenshot().save(QStringLiteral("test_package-screen.png"));
    QCOMPARE(int(m_sim.applications().size()), received + 1);
    QCOMPARE(m_sim.applications().last().account, QStringLiteral("buyer1"));
    QCOMPARE(m_sim.applications().last().answer, QStringLiteral("红色"));
    run.stop();

    for (const char *name : {"mainsize", "shenqsize", "sucessSize"}) {
        const QImage shot(m_program.dataFilePath(QStringLiteral("image/%1.png").arg(name)));
        QVERIFY2(!shot.isNull(), name);
    }
    const TestSupport::History history = readHistory(m_program.databasePath());
    QCOMPARE(history.todaySuccesses, 1);
    QCOMPARE(history.rows, QStringList(QStringLiteral("1|buyer1|申请成功")));

    // Everything the program made belongs to the user, and the user's folder is closed to
    // others: made open by the test (as an older version left it), it is 0700 now, and every
    // file in it 0600 (the test's own "debug" marker aside).
    QCOMPARE(ownedByOthers(m_program.home, m_program.uid), QStringList());
    QVERIFY(QFileInfo::exists(m_program.dataFilePath(QStringLiteral("secret.key"))));
    QCOMPARE(notPrivate(m_program.dataFolder(), {m_program.dataFilePath(QStringLiteral("debug"))}),
             QStringList());
    QCOMPARE(treeState(m_program.root), m_installedTree);
}

void TestPackage::cleanupTestCase()
{
    // A tree made read-only for its own owner is given back so the folder can be removed.
    if (!m_program.switchUser && !m_program.root.isEmpty())
        runCommand(QStringLiteral("chmod"),
                   {QStringLiteral("-R"), QStringLiteral("u+w"), m_program.root});
}

QTEST_MAIN(TestPackage)
#include "TestPackage.moc"
