#pragma once
// A FIFO put where a program reads its records, and the way out for a reader caught waiting on it.

#include <QString>

namespace tarnik::test {

// Made at construction (mkfifo, 0600), removed at destruction when still there.
class TestFifo
{
public:
    explicit TestFifo(QString path);
    ~TestFifo();
    TestFifo(const TestFifo &) = delete;
    TestFifo &operator=(const TestFifo &) = delete;

    bool isMade() const { return m_made; }
    const QString &path() const { return m_path; }

    // Whether a reader has it open or waits in open() for a writer. Such a reader is let go: the
    // other end is opened and closed at once, so it reads the end. A test that finds its subject
    // waiting there fails instead of hanging.
    bool releaseReader() const;

private:
    QString m_path;
    bool m_made = false;
};

} // namespace tarnik::test
