#pragma once
// The fake 4shared service's account as the thumbnail tests use it: a client of it, the check
// that no request broke the fake's rules, and the files its previews are served from.
#include "fourshared/ForSharedClient.h"
#include "support/FakeForShared.h"

#include <QFile>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

namespace fourshared::testing {

inline ForSharedClient clientOf(const testsupport::FakeForShared& fake)
{
    using testsupport::FakeForShared;
    return ForSharedClient({fake.address(), FakeForShared::kNamespace}, FakeForShared::kLogin,
                           FakeForShared::kPassword);
}

// The fake answers a request that breaks a rule with a fault, which a test of what comes after
// might take for the failure it arranged.
inline void expectNoBrokenRules(const testsupport::FakeForShared& fake)
{
    for (const auto& r : fake.requests())
        EXPECT_TRUE(r.problem.isEmpty()) << r.method.toStdString() << ": " << r.problem.toStdString();
}

// A PNG of one colour at path; false when it cannot be written.
inline bool writePicture(const QString& path, QSize size)
{
    QImage bitmap(size, QImage::Format_RGB32);
    bitmap.fill(Qt::darkCyan);
    return bitmap.save(path);
}

// Bytes that are no picture, for a preview that is none; false when they cannot be written.
inline bool writeWords(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("plain words, no picture") > 0;
}

} // namespace fourshared::testing
