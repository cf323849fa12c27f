#include "recording/output/outputfile.h"
#include "recordingtestutil.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace recording;

namespace {

struct BufferCase
{
    std::size_t buffer;
    std::uint64_t unit; // what goes out at once: the largest power of two not above the buffer
    bool append;
};

class OutputFileUnits : public ::testing::TestWithParam<BufferCase>
{
};

std::uint64_t sizeOnDisk(const QString &path)
{
    return std::uint64_t(QFileInfo(path).size());
}

// Lines, runs through the buffer and large runs written past it, in a mixed
// order: while the file is open every write ends on a whole unit of the file
// (its pages can be allocated in large pieces), and at the close the file
// holds every byte in order.
TEST_P(OutputFileUnits, WritesEndOnWholeUnitsAndKeepEveryByte)
{
    const BufferCase c = GetParam();
    rectest::Folder folder;
    const QString path = folder.path() + "/out.dat";
    std::string expected;
    if (c.append) {
        expected = "0123456789";
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(expected.data(), qint64(expected.size()));
    }
    const std::uint64_t start = expected.size();

    OutputFile file(c.buffer);
    ASSERT_TRUE(file.open(path, c.append));
    std::mt19937 random(7);
    std::uint64_t largest = 0;
    for (int op = 0; op < 3000; ++op) {
        std::string text;
        const int kind = int(random() % 3);
        // A line always fits beside what waits for the next unit; a run may be
        // several buffers long.
        const std::size_t length =
            kind == 2 ? random() % (3 * c.buffer) : random() % std::max<std::size_t>(1, c.buffer / 8);
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(char('a' + (op + i) % 26));
        if (kind == 0) {
            file.write(text);
        } else if (kind == 1) {
            char *p = file.reserve(text.size());
            std::copy(text.begin(), text.end(), p);
            file.commit(p + text.size());
        } else {
            file.writeThrough(text.data(), text.size());
        }
        expected += text;
        const std::uint64_t onDisk = sizeOnDisk(path);
        if (onDisk != start)
            ASSERT_EQ(onDisk % c.unit, 0u) << "after operation " << op;
        ASSERT_LE(expected.size() - onDisk, c.buffer + c.buffer / 8) << "after operation " << op;
        largest = std::max(largest, onDisk);
    }
    EXPECT_GT(largest, start + 10 * c.unit);
    ASSERT_TRUE(file.close());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().toStdString() == expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OutputFileUnits,
                         ::testing::Values(BufferCase{16, 16, false}, BufferCase{100, 64, false},
                                           BufferCase{100, 64, true}, BufferCase{4096, 4096, true},
                                           BufferCase{65536, 65536, false}));

// A piece larger than the buffer through write(): the buffer grows, and the
// bytes stay in order.
TEST(OutputFile, PieceLargerThanTheBufferKeepsItsPlace)
{
    rectest::Folder folder;
    const QString path = folder.path() + "/big.dat";
    OutputFile file(64);
    ASSERT_TRUE(file.open(path, false));
    const std::string head(50, 'h');
    const std::string big(1000, 'b');
    const std::string tail(30, 't');
    file.write(head);
    file.write(big);
    file.write(tail);
    ASSERT_TRUE(file.close());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().toStdString() == head + big + tail);
}

} // namespace
