#include "CRandomRun.h"
#include "CShopSim.h"
#include "TestSupport.h"

#include <QtTest>

#include <csignal>

// The end of a walk as the bench waits for it: a program that died ended no walk, and its
// walk is no run to measure.
class TestWalkEnd : public QObject
{
    Q_OBJECT

private slots:
    void deadProgramEndsNoWalk();
};

void TestWalkEnd::deadProgramEndsNoWalk()
{
    CShopSim sim;
    QVERIFY(sim.start() != 0);
    TestSupport::ProgramFolder folder;
    QVERIFY(folder.isValid());
    CRandomRun run(sim, folder);
    run.writeSettings();
    QVERIFY2(run.start(folder.environment()), qPrintable(run.failure()));

    QVERIFY(::kill(pid_t(run.process()->processId()), SIGSEGV) == 0);
    QVERIFY(!run.waitForEnd(30000));
    QVERIFY2(run.failure().contains(QStringLiteral("the program ended")) &&
                 run.failure().contains(QStringLiteral("crash")),
             qPrintable(run.failure()));
}

QTEST_MAIN(TestWalkEnd)
#include "TestWalkEnd.moc"
