// The results page: its text, escaping and the writer that replaces the file
// off the GUI thread.
#include "audience/livepage.h"
#include "audience/pagewriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace audience;

namespace {

// Sample content covers every escaping and encoding case. The operator-entered name holds a script
// tag and the class name holds an ampersand. The runner's name mixes a Latin-1 letter (ë) with one
// outside it (Ł).
PageContent Sample() {
    PageContent c;
    c.appTitle = QStringLiteral("pistavo");
    c.settingsLine = QStringLiteral("Wertung: Bester Lauf");
    // A fixed write time lets the "Stand:" line be matched exactly.
    c.written = QDateTime(QDate(2026, 12, 13), QTime(9, 5, 7));
    c.running = CurrentRun{9, QStringLiteral("Zoë Łukasz"), QStringLiteral("B")};
    FinishedRun last;
    last.startNumber = 7;
    last.name = QStringLiteral("<script>alert(1)</script>");
    last.className = QStringLiteral("A & B");
    last.lap = 2;
    last.rawText = QStringLiteral("058,20");
    last.penaltyText = QStringLiteral("+3,00 (1 Pylone)");
    last.resultText = QStringLiteral("61,20");
    last.rank = 2;
    last.gapText = QStringLiteral("+1,20");
    c.last = last;
    c.standings = {{true, {}, {}, QStringLiteral("A & B"), {}, {}},
                   {false,
                    QStringLiteral("1."),
                    QStringLiteral("3"),
                    QStringLiteral("Anna"),
                    QStringLiteral("60,00"),
                    {}},
                   {false, QStringLiteral("2."), QStringLiteral("7"),
                    QStringLiteral("<script>alert(1)</script>"), QStringLiteral("61,20"),
                    QStringLiteral("+1,20")}};
    return c;
}

// The page reloads itself every 5 seconds, scales to the device width and declares Latin-1.
TEST(LivePage, ReloadsItselfAndFitsAPhone) {
    const QString html = LivePageHtml(Sample());
    EXPECT_TRUE(html.contains(QStringLiteral("<META http-equiv=refresh content=5>")));
    EXPECT_TRUE(html.contains(QStringLiteral("name=viewport content=\"width=device-width")));
    EXPECT_TRUE(html.contains(QStringLiteral("charset=iso-8859-1")));
    EXPECT_TRUE(html.contains(QStringLiteral("Stand: 13.12.2026 09:05:07")));
    // Running, last result, standings, in this order.
    const qsizetype running = html.indexOf(QStringLiteral("Auf der Strecke"));
    const qsizetype last = html.indexOf(QStringLiteral("Letztes Ergebnis"));
    // The standings begin where the first ranked place cell appears.
    const qsizetype standings = html.indexOf(QStringLiteral("<td class=r>1.</td>"));
    // running > 0 also fails the check when a heading is missing, since indexOf then returns -1.
    EXPECT_TRUE(running > 0 && running < last && last < standings);
    EXPECT_TRUE(html.contains(QStringLiteral("<th>Platz</th><td>2.</td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<th>Strafzeit</th><td>+3,00 (1 Pylone)</td>")));
}

TEST(LivePage, EscapesEveryTextOfTheOperatorAndTheLists) {
    const QString html = LivePageHtml(Sample());
    EXPECT_FALSE(html.contains(QStringLiteral("<script>")));
    // The name appears twice, in the last result and in the standings, and both copies must be
    // escaped.
    EXPECT_EQ(html.count(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("A &amp; B")));
    // Beyond iso-8859-1 as references, so the declared charset holds.
    const QByteArray bytes = LivePageBytes(Sample());
    EXPECT_TRUE(bytes.contains("Zo\xEB &#321;ukasz"));
    EXPECT_TRUE(bytes.endsWith("</BODY></HTML>\r\n"));
}

// With no running or finished run, both sections are left out and only the class heading and its
// lines remain.
TEST(LivePage, WithoutRunsShowsOnlyTheStandings) {
    PageContent c = Sample();
    c.running.reset();
    c.last.reset();
    const QString html = LivePageHtml(c);
    EXPECT_FALSE(html.contains(QStringLiteral("Auf der Strecke")));
    EXPECT_FALSE(html.contains(QStringLiteral("Letztes Ergebnis")));
    EXPECT_TRUE(html.contains(QStringLiteral("<H2>A &amp; B</H2>")));
}

// The reader thread reopens and reads the file as fast as it can. A read counts as torn when it
// lacks the doctype at the start or the closing tags at the end.
TEST(PageWriter, AReaderPollingTheFileNeverSeesHalfAPage) {
    QTemporaryDir dir;
    const QString file = LivePageFileName(dir.path());
    std::atomic<bool> done = false;
    std::atomic<int> reads = 0;
    std::atomic<int> torn = 0;
    std::thread reader([&] {
        while (!done) {
            QFile f(file);
            if (!f.open(QIODevice::ReadOnly)) {
                continue;  // not there yet
            }
            const QByteArray bytes = f.readAll();
            ++reads;
            if (!bytes.startsWith("<!DOCTYPE html>") || !bytes.endsWith("</BODY></HTML>\r\n")) {
                ++torn;
            }
        }
    });
    {
        // A zero interval writes each submitted page at once. The connection has no context
        // object, so the lambda runs on whichever thread emits Written; that lets onGuiThread
        // detect which thread did the writing.
        PageWriter writer(std::chrono::milliseconds(0));
        std::atomic<int> written = 0;
        std::atomic<int> onGuiThread = 0;
        QObject::connect(&writer, &PageWriter::Written, [&](const QString&) {
            ++written;
            onGuiThread += QThread::currentThread() == qApp->thread();
        });
        // Pages of very different lengths, so a torn read would show.
        for (int i = 0; i < 200; ++i) {
            PageContent c = Sample();
            // From 0 to 1800 extra copies of the last standings line are added, repeating every
            // seven pages, so consecutive files differ greatly in length.
            for (int k = 0; k < (i % 7) * 300; ++k) {
                c.standings.push_back(c.standings.back());
            }
            writer.Submit(file, c);
            writer.Flush();
        }
        EXPECT_EQ(written, 200);
        EXPECT_EQ(onGuiThread, 0);  // every page was written off the GUI thread
    }
    done = true;
    reader.join();
    EXPECT_GT(reads, 0);
    EXPECT_EQ(torn, 0);
    // Only the page file is left in the folder, so the writer leaves no other file behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"anzeige.html"});
}

TEST(PageWriter, WritesTheNewestPageAtMostOncePerInterval) {
    QTemporaryDir dir;
    const QString file = LivePageFileName(dir.path());
    std::atomic<int> written = 0;
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration second{};
    {
        // Twenty pages are submitted within far less than 400 ms. The first is written at once;
        // later ones replace the pending page, so after Flush the file holds page 20.
        PageWriter writer(std::chrono::milliseconds(400));
        QObject::connect(&writer, &PageWriter::Written, [&](const QString&) {
            if (++written == 2) {
                second = std::chrono::steady_clock::now() - start;
            }
        });
        for (int i = 1; i <= 20; ++i) {
            PageContent c = Sample();
            c.last->startNumber = i;
            writer.Submit(file, c);
        }
        writer.Flush();
        // The first page went at once, the newest one after the interval;
        // the eighteen between were replaced while they waited.
        EXPECT_LE(written, 2);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // Start number 20 is followed by the escaped name in the same cell.
        EXPECT_TRUE(f.readAll().contains("<td>20 &lt;script&gt;"));
    }
    if (written == 2) {
        // The second write may come no sooner than one interval after the start.
        EXPECT_GE(second, std::chrono::milliseconds(400));
    }
}

TEST(PageWriter, TheLastPageIsWrittenOnTheWayOut) {
    QTemporaryDir dir;
    const QString file = LivePageFileName(dir.path());
    {
        // With an hour's interval the second page is still pending when the writer is destroyed.
        // The destructor must write it anyway.
        PageWriter writer(std::chrono::hours(1));
        writer.Submit(file, Sample());
        writer.Flush();
        PageContent c = Sample();
        c.last->startNumber = 42;
        writer.Submit(file, c);  // waits for its hour
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("<td>42 &lt;script&gt;"));
}

// Writing into a folder that does not exist must emit WriteFailed with a reason that is not the
// English system message.
TEST(PageWriter, AFolderThatIsNotThereIsReportedInGerman) {
    QTemporaryDir dir;
    PageWriter writer(std::chrono::milliseconds(0));
    QString reason;
    QObject::connect(&writer, &PageWriter::WriteFailed,
                     [&](const QString&, const QString& why) { reason = why; });
    writer.Submit(LivePageFileName(dir.filePath(QStringLiteral("gone"))), Sample());
    writer.Flush();
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_FALSE(reason.contains(QStringLiteral("No such file")));
}

// The page folder may be a shared folder where others can write: a link
// planted as the page is replaced by the page, and the file it named is not
// touched.
TEST(PageWriter, APlantedLinkIsReplacedNotFollowed) {
    // A symbolic link is placed where the page goes, pointing at another file. After the write
    // that file keeps "wichtig\n", and the page path is a regular file holding the page.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("seite")));
    const QString victim = dir.filePath(QStringLiteral("eigene-datei.txt"));
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("wichtig\n");
    }
    const QString file = LivePageFileName(dir.filePath(QStringLiteral("seite")));
    ASSERT_TRUE(QFile::link(victim, file));
    PageWriter writer(std::chrono::milliseconds(0));
    writer.Submit(file, Sample());
    writer.Flush();
    QFile f(victim);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "wichtig\n");
    EXPECT_FALSE(QFileInfo(file).isSymLink());
    QFile page(file);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("Anna"));
}

}  // namespace
