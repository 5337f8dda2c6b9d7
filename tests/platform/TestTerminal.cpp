/*
 * Checks that IsTerminal rejects a temporary file, a null stream and a pipe, and accepts the slave
 * side of a pseudo-terminal, so no real console is needed.
 */
#include "platform/Terminal.h"

#include <QTemporaryFile>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

class TestTerminal : public QObject
{
    Q_OBJECT

private slots:
    void fileIsNoTerminal()
    {
        std::FILE* file = std::tmpfile();
        QVERIFY(file);
        QVERIFY(!IsTerminal(file));
        std::fclose(file);
        QVERIFY(!IsTerminal(nullptr));
    }

    void pipeIsNoTerminal()
    {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        std::FILE* writeEnd = ::fdopen(fds[1], "w");
        QVERIFY(writeEnd);
        QVERIFY(!IsTerminal(writeEnd));
        // Closes fds[1] too, since fdopen handed that descriptor to the stream; only the read end
        // is left to close by hand.
        std::fclose(writeEnd);
        ::close(fds[0]);
    }

    void pseudoTerminalIsATerminal()
    {
        // A pseudo-terminal stands in for the console a person types kvb into.
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0)
            QSKIP("this system offers no pseudo-terminals");
        // POSIX wants grantpt and unlockpt done on the master before the slave side is opened.
        QCOMPARE(::grantpt(master), 0);
        QCOMPARE(::unlockpt(master), 0);
        const char* name = ::ptsname(master);
        QVERIFY(name);
        // O_NOCTTY keeps the slave from becoming the test process's controlling terminal.
        const int fd = ::open(name, O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        std::FILE* console = ::fdopen(fd, "w");
        QVERIFY(console);
        QVERIFY(IsTerminal(console));
        std::fclose(console);
        ::close(master);
    }
};

QTEST_GUILESS_MAIN(TestTerminal)
#include "TestTerminal.moc"
