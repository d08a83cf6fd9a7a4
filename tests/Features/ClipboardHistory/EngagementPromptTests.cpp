/*
 * Tests the prompt that appears after enough counted pastes, and the share links it opens. Each
 * counted paste raises a number in the stored settings; once it reaches ten a seen flag is written
 * at once, and half a second later the prompt shows or, for a store installation, a review is
 * requested. Both values outlive the view model, so a new one made in the same test stands for the
 * next launch. The link tests need no fixture and compare the encoded addresses.
 */
#include "HistoryTestSupport.h"

#include "Features/ClipboardHistory/EngagementPrompt.h"

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

// The tests write the count directly to start just below or above the limit, without making the
// pastes first.
const QString countKey = QStringLiteral("successfulPasteCount");
const QString seenKey = QStringLiteral("hasSeenEngagementPrompt");

class EngagementTest : public HistoryTest {
protected:
    // The base must be set up first, since history() fills the store that it creates.
    void SetUp() override
    {
        HistoryTest::SetUp();
        history({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    }

    // A counted paste from the history, clear of the paste service's debounce.
    void pasteOnce()
    {
        // The 400 ms clear the debounce but stay below the prompt's 500 ms delay, so this call
        // alone never brings the prompt up.
        vm->selectItem(id("one"));
        paste.clock.advanceBy(400ms);
    }

    // Absent keys read as 0 and false, the state of a first launch.
    double count() const { return defaults->number(countKey).value_or(0); }
    bool seen() const { return defaults->boolean(seenKey).value_or(false); }
};

} // namespace

TEST_F(EngagementTest, TenthCountedPasteFiresOnceHalfASecondLater)
{
    for (int i = 0; i < 9; ++i)
        pasteOnce();
    paste.clock.advanceBy(1s);
    EXPECT_EQ(count(), 9);
    EXPECT_FALSE(seen());
    EXPECT_FALSE(vm->showEngagementPrompt());

    // Not pasteOnce(), which would move the clock by 400 ms: the 499 ms and 1 ms steps below have
    // to be measured from the paste itself.
    vm->selectItem(id("two"));
    EXPECT_EQ(count(), 10);
    EXPECT_TRUE(seen()) << "the flag is written before the delay";
    paste.clock.advanceBy(499ms);
    EXPECT_FALSE(vm->showEngagementPrompt());
    paste.clock.advanceBy(1ms);
    EXPECT_TRUE(vm->showEngagementPrompt());
    EXPECT_EQ(installationChecks, 1);

    vm->dismissEngagementPrompt(); // "Maybe Later"
    EXPECT_FALSE(vm->showEngagementPrompt());
    for (int i = 0; i < 12; ++i)
        pasteOnce();
    paste.clock.advanceBy(2s);
    EXPECT_EQ(count(), 10) << "the count stops once the prompt has fired";
    EXPECT_FALSE(vm->showEngagementPrompt());

    // The new model reads the same settings, so the stored flag keeps the prompt away.
    makeViewModel(); // the next launch
    pasteOnce();
    paste.clock.advanceBy(2s);
    EXPECT_FALSE(vm->showEngagementPrompt());
    EXPECT_EQ(installationChecks, 1);
}

// Pastes from a row, from its menu and of the selection count; a copy does not, and a batch
// paste of two items counts once.
TEST_F(EngagementTest, WhatCounts)
{
    struct Case {
        const char* name;
        std::function<void()> action;
        double added;
    };
    // The added counts come to 5, below ten, so the prompt does not fire midway and stop the
    // counting. "Batch Paste of nothing" relies on the copy before it having emptied the
    // selection. In the dropped case, the second click follows with no time passing: it pastes
    // nothing new, yet both clicks count.
    const Case cases[] = {
        {"row click", [&] { vm->selectItem(id("one")); }, 1},
        {"Paste in the row's menu", [&] { vm->paste(id("two")); }, 1},
        {"batch Paste of two", [&] {
             vm->toggleSelection(id("one"));
             vm->toggleSelection(id("three"));
             vm->pasteSelected();
         }, 1},
        {"batch Copy", [&] {
             vm->toggleSelection(id("one"));
             vm->copySelected();
         }, 0},
        {"batch Paste of nothing", [&] { vm->pasteSelected(); }, 0},
        {"a paste the paste service drops still counts", [&] {
             vm->selectItem(id("one"));
             vm->selectItem(id("two"));
         }, 2},
        {"an id that is not stored", [&] { vm->selectItem(QUuid::createUuid()); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const double before = count();
        c.action();
        // Clears the debounce, so that a case's first paste is not affected by the case before.
        paste.clock.advanceBy(1s);
        EXPECT_EQ(count() - before, c.added);
    }
}

TEST_F(EngagementTest, StoredCountAtOrAboveTenWithoutTheFlagFiresAtTheNextPaste)
{
    // The limit is a minimum, not an exact match: 25 becomes 26 and the prompt still fires.
    defaults->setNumber(countKey, 25);
    pasteOnce();
    EXPECT_EQ(count(), 26);
    EXPECT_TRUE(seen());
    paste.clock.advanceBy(1s);
    EXPECT_TRUE(vm->showEngagementPrompt());
}

TEST_F(EngagementTest, QuittingWithinHalfASecondShowsNothing)
{
    defaults->setNumber(countKey, 9);
    vm->selectItem(id("one"));
    EXPECT_TRUE(seen());
    // Destroyed between the paste and the delayed step, after the flag has been stored.
    vm.reset(); // the program quits
    paste.clock.advanceBy(2s);
    EXPECT_EQ(installationChecks, 0) << "the delayed step died with the model";

    makeViewModel();
    pasteOnce();
    paste.clock.advanceBy(2s);
    EXPECT_FALSE(vm->showEngagementPrompt()) << "and never comes back";
}

TEST_F(EngagementTest, StoreInstallationAsksForAReviewInstead)
{
    // Changes what the delayed step does: the same tenth paste now leads to one review request and
    // no prompt.
    installedFromStore = true;
    defaults->setNumber(countKey, 9);
    pasteOnce();
    paste.clock.advanceBy(1s);
    EXPECT_EQ(reviewRequests, 1);
    EXPECT_FALSE(vm->showEngagementPrompt());
}

TEST_F(EngagementTest, ShareButtonsOpenTheLinksAndDismiss)
{
    // Raised directly, since the buttons are under test here and not the counting. It is raised
    // again for the second button because the first one dismissed it.
    vm->setShowEngagementPrompt(true);
    vm->shareOnReddit();
    EXPECT_FALSE(vm->showEngagementPrompt());
    vm->setShowEngagementPrompt(true);
    vm->shareOnFacebook();
    EXPECT_FALSE(vm->showEngagementPrompt());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0], EngagementPrompt::redditShareLink().value());
    EXPECT_EQ(opened[1], EngagementPrompt::facebookShareLink().value());
    EXPECT_TRUE(opened[0].toString().startsWith(QStringLiteral("https://")));
}

TEST(EngagementPromptLinks, AddressesByteForByte)
{
    // Address and hosts are passed in, so the expected bytes do not depend on the build's
    // settings.
    const QString website = QStringLiteral("https://pastrelo.app");
    const QByteArray encodedText =
        "I%20have%20been%20using%20Pastrelo%20to%20manage%20my%20clipboard%20history%20and%20it%20has%20completely"
        "%20transformed%20my%20workflow.%20It%20is%20incredibly%20fast,%20easy%20to%20use,%20and%20keeps%20all%20my"
        "%20copied%20text%20and%20images%20perfectly%20organized.%20Highly%20recommend%20checking%20it%20out%20if"
        "%20you%20want%20to%20boost%20your%20productivity!";
    const std::optional<QUrl> reddit = EngagementPrompt::redditShareLink(website, QStringLiteral("www.reddit.com"));
    ASSERT_TRUE(reddit);
    // Compared in encoded form, because a QUrl's display text could hide a difference in escaping.
    // The address given as a parameter keeps its colon and slashes.
    EXPECT_EQ(reddit->toEncoded(),
              "https://www.reddit.com/submit?url=https://pastrelo.app"
              "&title=I%20found%20an%20amazing%20clipboard%20manager%20for%20Linux%20called%20Pastrelo&text="
                  + encodedText);
    const std::optional<QUrl> facebook =
        EngagementPrompt::facebookShareLink(website, QStringLiteral("www.facebook.com"));
    ASSERT_TRUE(facebook);
    EXPECT_EQ(facebook->toEncoded(),
              "https://www.facebook.com/sharer/sharer.php?u=https://pastrelo.app&quote=" + encodedText);

    // The space makes the host invalid, so there is no link at all instead of a broken one.
    EXPECT_FALSE(EngagementPrompt::redditShareLink(website, QStringLiteral("bad host/")))
        << "a link that does not parse is not opened";
}

TEST(EngagementPromptLinks, QueryValueEncoding)
{
    // Characters such as & = + # would end the value or change its meaning, so they are escaped,
    // as is % itself. Comma, full stop and exclamation mark stay. "é" becomes its two UTF-8 bytes,
    // C3 and A9.
    const struct {
        const char16_t* text;
        const char* encoded;
    } cases[] = {
        {u"a b", "a%20b"},
        {u"boost!", "boost!"},
        {u"fast, easy.", "fast,%20easy."},
        {u"a&b=c+d#e", "a%26b%3Dc%2Bd%23e"},
        {u"café", "caf%C3%A9"},
        {u"50%", "50%25"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EngagementPrompt::encodeQueryValue(QString::fromUtf16(c.text)), QByteArray(c.encoded));
}

TEST(EngagementPromptLinks, BuildSettings)
{
    // Checks the configured values by their form, not their content, so another build may use
    // other addresses. Called without arguments, the link functions must pick up these same hosts.
    const QUrl website(EngagementPrompt::websiteAddress());
    EXPECT_EQ(website.scheme(), QStringLiteral("https"));
    EXPECT_FALSE(website.host().isEmpty());
    EXPECT_TRUE(website.path().isEmpty()) << "the web-site address has no path";
    EXPECT_EQ(EngagementPrompt::redditShareLink()->host(), EngagementPrompt::redditHost());
    EXPECT_EQ(EngagementPrompt::facebookShareLink()->host(), EngagementPrompt::facebookHost());
}
