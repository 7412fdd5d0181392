#include "core/LibraryNames.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(qint64 seconds) { return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC); }

TEST(LibraryNames, TakesTheFirstFreeSecondAtOrAfterTheHint)
{
    // Only "<whole seconds>.<ext>" as the library writes it holds a second; "0105.txt" and
    // "104.TXT" are other names.
    auto names = LibraryNames::fromRecords(
        {}, {"Inbox", "-3.txt", "100.txt", "101.txt", "103.txt", "104.TXT", "0105.txt", "106.tar.gz", "107.txt.part"});
    struct Step {
        const char* ext;
        QDateTime hint;
        qint64 expected;
    };
    const Step steps[] = {
        {"txt", at(100), 102},  // past a run of two
        {"txt", at(100), 104},  // the run has grown into the next one
        {"txt", at(100), 105},
        {"TXT", at(104), 105},
        {"tar.gz", at(106), 107},
        {"txt", at(-3), -2},
        {"txt", at(99), 99},    // before a run
        {"txt", at(98).addMSecs(400), 106}, // a part second counts as the next whole one
        {"part", at(107), 107},
        {"txt", at(200), 200},  // far from everything
        {"txt", at(199), 199},  // joins the run that starts after it
        {"txt", at(199), 201},
    };
    for (const Step& s : steps)
        EXPECT_EQ(names.allocate(s.ext, s.hint), at(s.expected)) << s.ext << " from " << s.hint.toSecsSinceEpoch();
}

TEST(LibraryNames, CostPerNameDoesNotGrowWithTheLibrary)
{
    // A batch of 2,000 just dated into the future, then 8,000 more a few seconds later, each
    // hinted one second after the last as the import scan does.
    const qint64 now = 1'900'000'000;
    QStringList folder;
    for (int i = 0; i < 2000; ++i)
        folder << QString("%1.txt").arg(now + i);
    auto names = LibraryNames::fromRecords({}, folder);
    const qint64 before = names.probes();

    constexpr int kNew = 8000;
    for (int i = 0; i < kNew; ++i)
        ASSERT_EQ(names.allocate("txt", at(now + 5 + i)), at(now + 2000 + i)) << i;
    EXPECT_LE(names.probes() - before, 2 * kNew);
}

} // namespace
