// The demo: starts the local shop and the program against it from a demo program folder,
// works the click positions out from the screen, logs in by itself, opens the first item of
// the trial home and applies for it with F2, then tells what happened.
//
// Usage: kelmora-demo [--stay]
//   --stay  leave the program open afterwards (the shop keeps running until it is closed)

#include "CManualRun.h"
#include "CShopSim.h"
#include "DesktopProbe.h"
#include "ProgramCopy.h"

#include <QApplication>
#include <QDate>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {
// The stream is built on the first call and kept until the process ends, so all demo output shares
// one buffer over stdout.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void say(const QString &line)
{
    // Qt::endl flushes as well as ending the line, so each step shows up while the demo is still
    // running, even when stdout is a pipe.
    out() << line << Qt::endl;
}

// What the history holds after the run: today's success count and the rows.
void reportDatabase(const ProgramCopy &folder)
{
    // The connection has a name of its own, which leaves this process's default connection alone.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("demo"));
    db.setDatabaseName(folder.databasePath());
    // SQLite creates a missing file if its folder exists, so a failure here usually means that the
    // folder is missing or not accessible. On a newly created empty file the queries below fail
    // and no history line is printed.
    if (!db.open()) {
        say(QStringLiteral("  history: cannot open %1").arg(folder.databasePath()));
        return;
    }
    {
        // Both queries live in this inner block so that they are destroyed, and their statements
        // released, before the connection is closed.
        QSqlQuery today(db);
        today.prepare(QStringLiteral("select mscu from tbResult where mdate=?"));
        // The date is compared as text, so its format must match the stored one exactly.
        today.addBindValue(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        // Without a row for today nothing is printed, not a count of zero.
        if (today.exec() && today.next())
            say(QStringLiteral("  history: today's successes (tbResult.mscu) = %1")
                    .arg(today.value(0).toInt()));
        QSqlQuery rows(db);
        rows.exec(QStringLiteral("select mname, muser, mstate from tbUser"));
        while (rows.next())
            say(QStringLiteral("  history row: %1 | %2 | %3")
                    .arg(rows.value(0).toString(), rows.value(1).toString(),
                         rows.value(2).toString()));
    }
    db.close();
}
} // namespace

// The exit status is 0 only when the program reports success and the shop has received an
// application; any setup step that fails returns 1 at once.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool stay = app.arguments().contains(QStringLiteral("--stay"));

    // The shop, the folder and the run are declared in this order because locals are destroyed in
    // reverse: the run goes first, while the shop and folder it was given still exist.
    CShopSim sim;
    if (sim.start() == 0) {
        say(QStringLiteral("demo: the shop simulator could not listen"));
        return 1;
    }
    // ProgramCopy empties a named root first, so the history of an earlier demo is gone. The
    // folder is not temporary and stays after the demo, along with the screenshot.
    const ProgramCopy folder(QStringLiteral(KELMORA_BIN_DIR), QStringLiteral(KELMORA_DEMO_DIR));
    if (!folder.isValid()) {
        say(QStringLiteral("demo: cannot make %1").arg(QStringLiteral(KELMORA_DEMO_DIR)));
        return 1;
    }
    say(QStringLiteral("demo: shop at %1, program folder %2")
            .arg(sim.homeUrl().toString(), folder.path()));

    CManualRun run(sim, folder);
    const QString account = QStringLiteral("buyer1");
    // First start: find where the program shows the page, for the click positions.
    run.writeSettings(account, QStringLiteral("pass1"), 1, QPoint());
    if (!run.start()) {
        say(QStringLiteral("demo: the program did not reach the trial home"));
        return 1;
    }
    // The origin can only be measured while the page is on screen, which is the whole purpose of
    // the first start. A click position is the origin plus a button's centre within the page:
    // origin (10,120) and centre (300,40) give (310,160).
    const QPoint origin = run.documentOrigin();
    // The first program ends before the settings are rewritten, and the second start then runs
    // with the measured origin in place of the empty point.
    run.stop();
    run.writeSettings(account, QStringLiteral("pass1"), 1, origin);
    say(QStringLiteral("demo: page origin on screen (%1,%2); apply (%3,%4), submit (%5,%6), "
                       "close (%7,%8)")
            .arg(origin.x())
            .arg(origin.y())
            .arg((origin + CShopSim::kApplyButton.center()).x())
            .arg((origin + CShopSim::kApplyButton.center()).y())
            .arg((origin + CShopSim::kSubmitButton.center()).x())
            .arg((origin + CShopSim::kSubmitButton.center()).y())
            .arg((origin + CShopSim::kResultCloseButton.center()).x())
            .arg((origin + CShopSim::kResultCloseButton.center()).y()));

    if (!run.start()) {
        say(QStringLiteral("demo: the program did not reach the trial home"));
        return 1;
    }
    say(QStringLiteral("demo: logged in as %1 and at the trial home").arg(account));
    const CShopSim::Item item = sim.items().first();
    // Failure is the starting value, so the two failing branches below still reach the screenshot
    // and return 1.
    int status = 1;
    if (!run.openItem(0)) {
        say(QStringLiteral("demo: no answer found on item %1").arg(item.title));
    } else if (!run.applyWithF2()) {
        say(QStringLiteral("demo: F2 pressed, but the program did not finish the application"));
    } else {
        const QString result = run.lastResult();
        say(QStringLiteral("demo: item \"%1\": the program says %2").arg(item.title, result));
        for (const CShopSim::Application &application : sim.applications())
            say(QStringLiteral("  shop received: item %1 from %2 with answer \"%3\"")
                    .arg(application.itemId, application.account, application.answer));
        if (sim.applications().isEmpty())
            say(QStringLiteral("  shop received no application"));
        reportDatabase(folder);
        // The program's own message is not enough: the shop must also hold an application, so a
        // success reported without one counts as a failure.
        status = result == QStringLiteral("申请成功") && !sim.applications().isEmpty() ? 0 : 1;
    }
    const QString shot = folder.root() + QStringLiteral("/demo-screenshot.png");
    // The screen is taken before any wait for the user and also after a failed application. A
    // screenshot that cannot be saved leaves the status as it is.
    if (DesktopProbe::screenshot().save(shot))
        say(QStringLiteral("demo: screenshot saved to %1").arg(shot));
    if (stay && run.isRunning()) {
        say(QStringLiteral("demo: the program stays open; close it to end the demo"));
        run.waitForExit();
    }
    return status;
}
