#include "exchange/HttpAddress.h"

#include <gtest/gtest.h>

namespace {

TEST(DownloadedFileNameTest, NameAndExtensionComeFromTheLastPathComponent)
{
    struct Case {
        const char* address;
        const char* name;
        const char* ext;
    };
    const Case cases[] = {
        {"http://host/docs/Report.PDF", "Report", "pdf"},
        {"http://host/", "host", ""},
        {"http://host/get.php?id=3", "get", "php?id=3"},
        {"http://host/a/b.tar.gz", "b.tar", "gz"},
        {"http://host/files//", "files", ""},
        // The query is read as path: its slash starts the last component.
        {"http://host/x.pdf?next=/y.txt", "y", "txt"},
        // Nothing after the last dot may name another file.
        {"http://host/x.a\\..\\b", "x.a\\..\\b", ""},
    };
    for (const Case& c : cases) {
        const TypedFileName name = exchange::downloadedFileName(QString::fromUtf8(c.address));
        EXPECT_EQ(name.name, QString::fromUtf8(c.name)) << c.address;
        EXPECT_EQ(name.ext, QString::fromUtf8(c.ext)) << c.address;
        EXPECT_FALSE(name.ext.contains(QLatin1Char('/')) || name.ext.contains(QLatin1String(".."))) << c.address;
    }
}

TEST(HandedOverAddressTest, OwnSchemeBecomesHttpOthersStayAndShortOnesAreIgnored)
{
    struct Case {
        const char* url;
        std::optional<const char*> field;
    };
    const Case cases[] = {
        {"td://127.0.0.1:8000/x.pdf", "http://127.0.0.1:8000/x.pdf"},
        {"https://host/a.pdf", "https://host/a.pdf"},
        {"http://host/a.pdf", "http://host/a.pdf"},
        {"file:///tmp/a.txt", "file:///tmp/a.txt"},
        {"td://h", "http://h"},
        {"td://", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> field = exchange::handedOverAddress(QUrl(QString::fromUtf8(c.url)));
        ASSERT_EQ(field.has_value(), c.field.has_value()) << c.url;
        if (field)
            EXPECT_EQ(*field, QString::fromUtf8(*c.field)) << c.url;
    }
}

} // namespace
