// Which taps of the web-mail page become downloads, where the page starts, and what a download
// may follow and store.
#include "browser/GMailWebModel.h"

#include <gtest/gtest.h>

namespace {

using Type = ui::WebViewNavigationType;

const QString kHost = QStringLiteral("127.0.0.1:4430");

TEST(GMailWebModelTest, OnlyATappedMailSiteAttachmentLinkInDownloadModeDownloads)
{
    const struct {
        const char* address;
        Type type;
        bool preview;
        bool download;
    } cases[] = {
        {"https://127.0.0.1:4430/mail/?view=att&id=1", Type::LinkClicked, false, true},
        {"http://127.0.0.1:4430/mail/?view=att&id=1", Type::LinkClicked, false, true},
        {"https://127.0.0.1:4430/mail/u/0/?ui=2&x=1/?view=att", Type::LinkClicked, false, true},
        // Preview mode opens the attachment in the page.
        {"https://127.0.0.1:4430/mail/?view=att&id=1", Type::LinkClicked, true, false},
        // Only the user's tap: forms, history, reloads and the page's own scripts load.
        {"https://127.0.0.1:4430/mail/?view=att&id=1", Type::FormSubmitted, false, false},
        {"https://127.0.0.1:4430/mail/?view=att&id=1", Type::Other, false, false},
        {"https://127.0.0.1:4430/mail/?view=att&id=1", Type::BackForward, false, false},
        {"https://127.0.0.1:4430/mail/?view=att&id=1", Type::Reload, false, false},
        // Outside the mail pages, or not an attachment.
        {"https://127.0.0.1:4430/other/?view=att&id=1", Type::LinkClicked, false, false},
        {"https://127.0.0.1:4430/mailbox/?view=att&id=1", Type::LinkClicked, false, false},
        {"https://127.0.0.1:4430/?view=att&next=/mail/", Type::LinkClicked, false, false},
        {"https://127.0.0.1:4430/mail/?view=pt&id=1", Type::LinkClicked, false, false},
        {"https://127.0.0.1:4430/mail/?id=1&view=att", Type::LinkClicked, false, false},
        {"https://127.0.0.1:4430/MAIL/?view=att", Type::LinkClicked, false, false},
        // Another site, or one whose name merely begins like the mail site's.
        {"https://127.0.0.1:4431/mail/?view=att&id=1", Type::LinkClicked, false, false},
        {"https://example.org/mail/?view=att&id=1", Type::LinkClicked, false, false},
        {"ftp://127.0.0.1:4430/mail/?view=att&id=1", Type::LinkClicked, false, false},
        // The scheme and host as written are the same page.
        {"HTTPS://127.0.0.1:4430/mail/?view=att&id=1", Type::LinkClicked, false, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(browser::isAttachmentDownload(QUrl(QString::fromLatin1(c.address)), c.type, c.preview, kHost), c.download)
            << c.address << " type " << int(c.type) << " preview " << c.preview;

    EXPECT_FALSE(browser::isAttachmentDownload(QUrl(QStringLiteral("https:///mail/?view=att")), Type::LinkClicked, false,
                                               QString()));
}

TEST(GMailWebModelTest, TheMailSiteStartsOverHttps)
{
    EXPECT_EQ(browser::webMailStartAddress(kHost), QUrl(QStringLiteral("https://127.0.0.1:4430/mail/")));
    EXPECT_EQ(browser::webMailStartAddress(QStringLiteral("mail.example.org")).scheme(), QStringLiteral("https"));
}

TEST(GMailWebModelTest, ADownloadIsNotSentToTheSignInAndStoresA2xxAnswerOnly)
{
    EXPECT_TRUE(browser::mayFollowDownloadTo(QUrl(QStringLiteral("https://127.0.0.1:4430/mail/?view=att&id=2")), kHost));
    EXPECT_FALSE(browser::mayFollowDownloadTo(QUrl(QStringLiteral("https://127.0.0.1:4430/signin")), kHost));
    EXPECT_FALSE(browser::mayFollowDownloadTo(QUrl(QStringLiteral("http://127.0.0.1:4430/accounts")), kHost));
    EXPECT_TRUE(browser::mayFollowDownloadTo(QUrl(QStringLiteral("https://files.example.org/att/2")), kHost));
    EXPECT_FALSE(browser::mayFollowDownloadTo(QUrl(QStringLiteral("http://files.example.org/att/2")), kHost));

    for (const int status : {200, 203, 206, 299})
        EXPECT_TRUE(browser::isAttachmentStatus(status)) << status;
    for (const int status : {0, 199, 302, 303, 401, 403, 404, 500})
        EXPECT_FALSE(browser::isAttachmentStatus(status)) << status;
}

} // namespace
