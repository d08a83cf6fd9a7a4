/*
 * Checks what a paste or copy does, in which order and at which millisecond, mainly by comparing
 * the fixture's log with an expected timeline. A typical test sets the fixture's fields, starts a
 * paste, advances the virtual clock and then reads the log, the pasteboard and isPasting. Steps
 * due at once are already logged when the call returns; later ones need advanceTo or runAll. Where
 * only some events matter, the log is filtered by a part of the line. The message box test and the
 * one on Qt's timers run in real time instead.
 */
#include "PasteServiceFixture.h"

#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

const QString textPlain = QStringLiteral("text/plain");

// The result is compared with the log as a whole, so a missing, additional or late event fails the
// test just as a wrong one does.
QStringList lines(std::initializer_list<const char*> list)
{
    QStringList result;
    for (const char* line : list)
        result.append(QString::fromUtf8(line));
    return result;
}

// Image items carry a path, and one whose file is missing has nothing to write, so these tests
// need a real picture on disk.
QString writePng(const QString& folder, const QString& name)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::red);
    const QString path = folder + QLatin1Char('/') + name;
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

} // namespace

// Write, hiding and activation happen at 0. The key goes down at 220, comes up 30 ms later, and
// did-write follows 120 ms after that, at 370. The two state queries end at different points:
// isKeystrokeAhead with the keystroke, isPasting with did-write.
TEST(PasteService, SinglePasteWritesHidesReactivatesAndSendsCtrlVOnTheTimeline)
{
    PasteFixture f;
    f.service->paste(textItem(QStringLiteral("hello")));
    EXPECT_TRUE(f.service->isKeystrokeAhead());
    // One millisecond before the key goes down, the last moment at which the keystroke is still
    // ahead.
    f.clock.advanceTo(219ms);
    EXPECT_TRUE(f.service->isKeystrokeAhead());
    // Once the keystroke is out, the settling paste no longer holds back a panel.
    f.clock.advanceTo(260ms);
    EXPECT_FALSE(f.service->isKeystrokeAhead());
    // One millisecond before did-write: the keys are up again, but the paste still counts as
    // running.
    f.clock.advanceTo(369ms);
    EXPECT_TRUE(f.service->isPasting());
    f.clock.runAll();

    EXPECT_EQ(f.log.lines, lines({"0 will-write", "0 write text/plain", "0 hide-panel", "0 activate org.example.Editor",
                                  "220 key-down", "250 key-up", "370 did-write"}));
    EXPECT_FALSE(f.service->isPasting());
    EXPECT_EQ(f.pasteboard.content(textPlain), QByteArray("hello"));
}

// Trust alone decides whether a keystroke is sent. The setting matters when trust is missing: on,
// it gives an alert and no write; off, it gives a write that settles at 150 without a key. Two
// texts are joined into one write, and their key goes down at 180 instead of 220, which moves
// did-write from 370 to 330.
TEST(PasteService, AutoPasteDecisionTable)
{
    struct Case {
        const char* name;
        bool trusted;
        bool assistiveAutoInsert;
        bool multi;
        QStringList expected;
        // Null where no alert is expected; otherwise it picks which of the two alerts must have
        // been shown.
        const PermissionAlert* alert;
    };
    const std::vector<Case> cases = {
        {"one item, trusted, setting on", true, true, false,
         lines({"0 will-write", "0 write text/plain", "0 hide-panel", "0 activate org.example.Editor", "220 key-down",
                "250 key-up", "370 did-write"}),
         nullptr},
        {"one item, trusted, setting off: the keystroke still goes", true, false, false,
         lines({"0 will-write", "0 write text/plain", "0 hide-panel", "0 activate org.example.Editor", "220 key-down",
                "250 key-up", "370 did-write"}),
         nullptr},
        {"one item, not trusted, setting off: write only", false, false, false,
         lines({"0 will-write", "0 write text/plain", "0 hide-panel", "0 activate org.example.Editor", "150 did-write"}),
         nullptr},
        {"one item, not trusted, setting on: alert", false, true, false, lines({"0 alert"}),
         &PasteService::singleItemAlert},
        {"two texts, trusted, setting on", true, true, true,
         lines({"0 will-write", "0 write text/plain", "0 hide-panel", "0 activate org.example.Editor", "180 key-down",
                "210 key-up", "330 did-write"}),
         nullptr},
        {"two texts, trusted, setting off", true, false, true,
         lines({"0 will-write", "0 write text/plain", "0 hide-panel", "0 activate org.example.Editor", "180 key-down",
                "210 key-up", "330 did-write"}),
         nullptr},
        {"two texts, not trusted, setting off: write only", false, false, true,
         lines({"0 will-write", "0 write text/plain", "0 hide-panel", "0 activate org.example.Editor", "150 did-write"}),
         nullptr},
        {"two texts, not trusted, setting on: alert", false, true, true, lines({"0 alert"}),
         &PasteService::multiItemAlert},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each row starts the log and the clock at 0 and keeps the debounce of
        // one row from swallowing the paste of the next.
        PasteFixture f;
        f.trusted = c.trusted;
        f.settings.assistiveAutoInsert = c.assistiveAutoInsert;
        if (c.multi)
            f.service->paste({textItem(QStringLiteral("a")), textItem(QStringLiteral("b"))}, QStringLiteral("\n"));
        else
            f.service->paste(textItem(QStringLiteral("a")));
        f.clock.runAll();

        EXPECT_EQ(f.log.lines, c.expected);
        EXPECT_FALSE(f.service->isPasting());
        if (c.alert) {
            // Stops here if the alert is missing, as the next line indexes the list.
            ASSERT_EQ(f.alerts.size(), 1);
            EXPECT_EQ(f.alerts[0], *c.alert);
            // The alert comes instead of the write, so what was on the clipboard stays there.
            EXPECT_TRUE(f.pasteboard.writes().isEmpty());
        } else {
            EXPECT_TRUE(f.alerts.isEmpty());
            EXPECT_EQ(f.pasteboard.content(textPlain), QByteArray(c.multi ? "a\nb" : "a"));
        }
    }
}

// The texts are compared in full, so a change of wording in the service has to be repeated here.
TEST(PasteService, AlertsSayWhatIsMissingOnThisDesktopAndOfferOnlyOK)
{
    EXPECT_EQ(PasteService::singleItemAlert.title, QStringLiteral("Accessibility Permission Required for Auto-Paste"));
    EXPECT_EQ(PasteService::singleItemAlert.message,
              QStringLiteral("Pastrelo needs the XTEST extension of the X server to automatically insert (Ctrl+V) "
                             "content into the active application. This X server does not offer it (or the session "
                             "runs under Wayland), so items can only be copied to the clipboard: turn off Auto-Paste "
                             "on Click to copy them and paste with Ctrl+V yourself."));
    EXPECT_EQ(PasteService::multiItemAlert.title, QStringLiteral("Assistive Tools Permission Required"));
    EXPECT_EQ(PasteService::multiItemAlert.message,
              QStringLiteral("Pastrelo includes assistive single-action insertion for users with motor impairments or "
                             "difficulty performing keyboard shortcuts (Ctrl+V). It needs the XTEST extension of the X "
                             "server, which this X server does not offer (or the session runs under Wayland), so items "
                             "can only be copied to the clipboard: turn off Assistive Auto-Insert to copy them and "
                             "paste with Ctrl+V yourself."));
    for (const PermissionAlert* alert : {&PasteService::singleItemAlert, &PasteService::multiItemAlert}) {
        EXPECT_EQ(alert->style, PermissionAlert::Style::informational);
        EXPECT_EQ(alert->button, QStringLiteral("OK"));
    }
}

TEST(PasteService, SystemAlertIsAnInformationalMessageBoxWithOneButton)
{
    struct Seen {
        QString text;
        QString informativeText;
        QStringList buttons;
        bool information = false;
    };
    Seen seen;
    // runAlert blocks in the message box's own event loop, so the inspection is queued beforehand
    // and runs inside that loop. The click at its end is what lets runAlert return.
    QTimer::singleShot(0, [&seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_TRUE(box);
        // Copied into `seen` while the box is open, so that the checks after runAlert do not
        // depend on the box still existing.
        seen.text = box->text();
        seen.informativeText = box->informativeText();
        seen.information = box->icon() == QMessageBox::Information;
        for (QAbstractButton* b : box->buttons())
            seen.buttons.append(b->text());
        box->buttons().value(0)->click();
    });
    PasteEnvironment::system().runAlert(PasteService::singleItemAlert);
    EXPECT_EQ(seen.text, PasteService::singleItemAlert.title);
    EXPECT_EQ(seen.informativeText, PasteService::singleItemAlert.message);
    EXPECT_TRUE(seen.information);
    EXPECT_EQ(seen.buttons, QStringList{QStringLiteral("OK")});
}

// The paste at 300 falls within the 350 ms interval. The one at 360 is past it, but the first
// paste runs until 370. The one at 400 is accepted although only 40 ms have gone by since the last
// attempt, so dropped pastes do not restart the interval. Its key goes down at 400 + 220 = 620.
TEST(PasteService, DebounceDropsPastesWithinTheIntervalOrWhileOneRuns)
{
    PasteFixture f;
    f.service->paste(textItem(QStringLiteral("first")));
    f.clock.advanceTo(300ms);
    f.service->paste(textItem(QStringLiteral("within 0.35 s")));
    f.clock.advanceTo(360ms);
    f.service->paste(textItem(QStringLiteral("while the first runs")));
    f.clock.advanceTo(400ms);
    f.service->paste(textItem(QStringLiteral("accepted")));
    f.clock.runAll();

    // The trailing space in the filter matters: it leaves out "will-write" and "did-write", which
    // end with the word.
    EXPECT_EQ(f.log.lines.filter(QStringLiteral("write ")),
              lines({"0 write text/plain", "400 write text/plain"}));
    EXPECT_EQ(f.log.lines.filter(QStringLiteral("key-down")), lines({"220 key-down", "620 key-down"}));
    EXPECT_EQ(f.pasteboard.content(textPlain), QByteArray("accepted"));
}

// A paste that ends in an alert is over at once, yet the interval still counts from it: the
// attempt at 200 is dropped and the one at 400 goes through.
TEST(PasteService, AlertEndsThePasteButKeepsItsTimeForTheDebounce)
{
    PasteFixture f;
    f.trusted = false;
    f.service->paste(textItem(QStringLiteral("a")));
    EXPECT_FALSE(f.service->isPasting());
    // With the setting off, an accepted paste writes without a key instead of raising the alert
    // again, so the log shows which attempt got through.
    f.settings.assistiveAutoInsert = false;
    f.clock.advanceTo(200ms);
    f.service->paste(textItem(QStringLiteral("b"))); // within 0.35 s of the refused one
    f.clock.advanceTo(400ms);
    f.service->paste(textItem(QStringLiteral("c")));
    f.clock.runAll();
    EXPECT_EQ(f.log.lines.filter(QStringLiteral("write ")), lines({"400 write text/plain"}));
}

// Observers of will-write must still find the old content, and those of did-write the new one.
// Each observer therefore records the clipboard at the moment it is called rather than afterwards.
TEST(PasteService, BracketSurroundsTheWriteAndObserversRunInsideThePost)
{
    PasteFixture f;
    f.pasteboard.simulateCopy({{textPlain, "someone else's"}});
    QList<QByteArray> atWillWrite;
    QList<QByteArray> atDidWrite;
    QObject context;
    auto& center = NotificationCenter::defaultCenter();
    center.addObserver(Notifications::willWriteToPasteboard, &context,
                       [&](const Notification&) { atWillWrite.append(f.pasteboard.content(textPlain)); });
    center.addObserver(Notifications::didWriteToPasteboard, &context,
                       [&](const Notification&) { atDidWrite.append(f.pasteboard.content(textPlain)); });

    f.service->paste(textItem(QStringLiteral("ours")));
    // Checked before the clock moves: will-write has been delivered by the time paste returns,
    // whereas did-write waits for the settling time.
    EXPECT_EQ(atWillWrite, QList<QByteArray>{"someone else's"});
    EXPECT_TRUE(atDidWrite.isEmpty());
    f.clock.runAll();
    EXPECT_EQ(atDidWrite, QList<QByteArray>{"ours"});

    // The copy path has the same bracket, with a shorter settling time.
    atWillWrite.clear();
    atDidWrite.clear();
    f.log.lines.clear();
    // The first paste has moved the clock on, so the expected stamps of the copy are counted from
    // here, with did-write 100 ms later.
    const auto start = f.clock.now().count();
    EXPECT_TRUE(f.service->copy({textItem(QStringLiteral("copied"))}, QStringLiteral("\n")));
    EXPECT_EQ(atWillWrite, QList<QByteArray>{"ours"});
    f.clock.runAll();
    EXPECT_EQ(atDidWrite, QList<QByteArray>{"copied"});
    EXPECT_EQ(f.log.lines, QStringList({QString::number(start) + QStringLiteral(" will-write"),
                                        QString::number(start) + QStringLiteral(" write text/plain"),
                                        QString::number(start + 100) + QStringLiteral(" did-write")}));
}

// A text and an image cannot be joined into one text, so each gets its own write and keystroke, at
// 350 and at 700. At 1200 both are written once more in a single write, which leaves the whole
// selection on the clipboard. Each of the three writes has its will-write, but a single did-write
// at 1300 closes the sequence. Unlike a single paste, this one hides the panel before the first
// write.
TEST(PasteService, MixedItemsArePastedOneByOneThenLeftTogether)
{
    PasteFixture f;
    const QString image = writePng(makeTempDir(), QStringLiteral("shot.png"));
    const QByteArray uri = QUrl::fromLocalFile(image).toEncoded();
    f.service->paste({textItem(QStringLiteral("caption")), makeItem(ClipboardType::image, std::nullopt, image)},
                     QStringLiteral("\n"));
    f.clock.runAll();

    EXPECT_EQ(f.log.lines,
              lines({"0 hide-panel", "0 activate org.example.Editor",
                     "350 will-write", "350 write text/plain", "350 key-down", "380 key-up",
                     "700 will-write", "700 write image/png,text/uri-list,x-special/gnome-copied-files", "700 key-down",
                     "730 key-up",
                     "1200 will-write", "1200 write text/plain,image/png,text/uri-list,x-special/gnome-copied-files",
                     "1300 did-write"}));
    EXPECT_EQ(f.pasteboard.content(textPlain), QByteArray("caption"));
    // The two file formats differ in their endings: the URI list closes its line with CR LF, while
    // the GNOME format starts with "copy" on a line of its own and has no line break after the
    // URI.
    EXPECT_EQ(f.pasteboard.content(QStringLiteral("text/uri-list")), uri + "\r\n");
    EXPECT_EQ(f.pasteboard.content(QStringLiteral("x-special/gnome-copied-files")), "copy\n" + uri);
    EXPECT_FALSE(f.service->isPasting());
}

// The image's file does not exist, so there is nothing to offer. The old content is cleared all
// the same, the bracket closes at once instead of after a settling time, and the panel is neither
// hidden nor the other application activated.
TEST(PasteService, SingleItemWithNothingWritableBracketsAnEmptyClipboardAndKeepsThePanel)
{
    PasteFixture f;
    f.pasteboard.simulateCopy({{textPlain, "before"}});
    const QString gone = makeTempDir() + QStringLiteral("/deleted.png");
    f.service->paste(makeItem(ClipboardType::image, std::nullopt, gone));
    EXPECT_EQ(f.log.lines, lines({"0 will-write", "0 clear", "0 did-write"}));
    EXPECT_FALSE(f.service->isPasting());
    EXPECT_TRUE(f.pasteboard.contents().isEmpty());
    f.clock.runAll();
    // Still three lines after running the clock dry, so no keystroke or second did-write was left
    // scheduled.
    EXPECT_EQ(f.log.lines.size(), 3);
}

TEST(PasteService, FailedWriteSendsNoKeystroke)
{
    // Ctrl+V would paste whatever another program left on the clipboard.
    PasteFixture f;
    // The attempt still appears in the log, because the recording pasteboard logs before the base
    // class refuses. The service then clears the clipboard and ends the paste at 0.
    f.pasteboard.setFailsWrites(true);
    f.service->paste(textItem(QStringLiteral("x")));
    f.clock.runAll();
    EXPECT_EQ(f.log.lines, lines({"0 will-write", "0 write text/plain", "0 clear", "0 did-write"}));
    EXPECT_FALSE(f.service->isPasting());
}

// Trust is asked for again after the first decision. If it is gone by then, the timeline becomes
// that of a write without trust: no key, and did-write at 150 instead of 370.
TEST(PasteService, PermissionRevokedAfterTheDecisionFallsBackToWriteOnly)
{
    PasteFixture f;
    int checks = 0;
    // True for the first call and false from the second on.
    f.trustCheck = [&] { return ++checks == 1; };
    f.service->paste(textItem(QStringLiteral("x")));
    f.clock.runAll();
    EXPECT_EQ(f.log.lines, lines({"0 will-write", "0 write text/plain", "0 hide-panel", "0 activate org.example.Editor",
                                  "150 did-write"}));
}

// An unavailable keyboard is not treated like missing trust: the key lines are absent, but
// did-write keeps its place at 370 and does not move up to 150.
TEST(PasteService, WithoutKeyboardTheDidWriteStillFollowsOnSchedule)
{
    PasteFixture f;
    f.keyboard.available = false;
    f.service->paste(textItem(QStringLiteral("x")));
    f.clock.runAll();
    EXPECT_EQ(f.log.lines, lines({"0 will-write", "0 write text/plain", "0 hide-panel", "0 activate org.example.Editor",
                                  "370 did-write"}));
}

TEST(PasteService, HeldPasteKeysAreReleasedWhenTheServiceGoes)
{
    PasteFixture f;
    f.service->paste(textItem(QStringLiteral("x")));
    // Between key-down at 220 and the scheduled key-up at 250, so the keys are held when the
    // service is destroyed.
    f.clock.advanceTo(std::chrono::milliseconds(225));
    ASSERT_EQ(f.log.lines.last(), QStringLiteral("220 key-down"));
    f.service.reset();
    EXPECT_EQ(f.log.lines.last(), QStringLiteral("225 key-up"));
    // Passes 250, where the regular key-up was due. The count of one shows that it does not fire a
    // second time after the service has gone.
    f.clock.runAll();
    EXPECT_EQ(f.log.lines.filter(QStringLiteral("key-up")).size(), 1);
}

// With no application to return to, or with this program as the remembered one, the service hides
// the application instead of activating a window.
TEST(PasteService, FocusGoesBackToThePreviousApplicationUnlessItIsThisOne)
{
    struct Case {
        const char* name;
        std::optional<qint64> previousPid;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"another application", 4242, "0 activate org.example.Editor"},
        {"none remembered", std::nullopt, "0 hide-application"},
        {"this program itself", 1, "0 hide-application"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteFixture f;
        if (c.previousPid)
            f.previousApp->processIdentifier = *c.previousPid;
        else
            f.previousApp.reset();
        f.service->paste(textItem(QStringLiteral("x")));
        ASSERT_GE(f.log.lines.size(), 4);
        EXPECT_EQ(f.log.lines[2], QStringLiteral("0 hide-panel"));
        EXPECT_EQ(f.log.lines[3], QString::fromUtf8(c.expected));
        f.clock.runAll();
    }
}

// The same item gives two different clipboards: a paste offers its name as plain text, a copy
// offers the file as a URI list and in the GNOME format. The contents are compared as a whole, so
// an additional type would fail too.
TEST(PasteService, FileItemPastesItsNameButCopiesItsFile)
{
    PasteFixture f;
    const QString folder = makeTempDir();
    const QString path = folder + QStringLiteral("/report.pdf");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4");
    file.close();
    const ClipboardItem item = makeItem(ClipboardType::file, QStringLiteral("report.pdf"), std::nullopt, path);

    f.service->paste(item);
    f.clock.runAll();
    EXPECT_EQ(f.pasteboard.contents(), (QList<PasteboardRepresentation>{{textPlain, "report.pdf"}}));

    // Drops the paste's lines, so that the filters at the end look at the copy alone.
    f.log.lines.clear();
    EXPECT_TRUE(f.service->copy({item}, QStringLiteral("\n")));
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    EXPECT_EQ(f.pasteboard.contents(),
              (QList<PasteboardRepresentation>{{QStringLiteral("text/uri-list"), uri + "\r\n"},
                                               {QStringLiteral("x-special/gnome-copied-files"), "copy\n" + uri}}));
    f.clock.runAll();
    // A copy neither hides the panel nor pastes.
    EXPECT_TRUE(f.log.lines.filter(QStringLiteral("hide-panel")).isEmpty());
    EXPECT_TRUE(f.log.lines.filter(QStringLiteral("key-down")).isEmpty());
}

TEST(PasteService, CopyEdgeCases)
{
    PasteFixture f;
    // An empty list is refused before anything is posted, so neither the copy nor the paste leaves
    // a line in the log.
    EXPECT_FALSE(f.service->copy({}, QStringLiteral("\n")));
    f.service->paste(QList<ClipboardItem>{}, QStringLiteral("\n"));
    f.clock.runAll();
    EXPECT_TRUE(f.log.lines.isEmpty());

    // Nothing writable: false, an empty clipboard, the bracket still posted.
    const QString gone = makeTempDir() + QStringLiteral("/gone.png");
    EXPECT_FALSE(f.service->copy({makeItem(ClipboardType::image, std::nullopt, gone)}, QStringLiteral("\n")));
    f.clock.runAll();
    // A copy with nothing to write keeps its 100 ms before did-write, whereas a single paste in
    // the same state closes the bracket at once.
    EXPECT_EQ(f.log.lines, lines({"0 will-write", "0 clear", "100 did-write"}));

    // A copy is not debounced and does not touch a running paste.
    f.log.lines.clear();
    f.service->paste(textItem(QStringLiteral("pasted")));
    // The copy replaces what the running paste had written, but the paste carries on to its own
    // end.
    EXPECT_TRUE(f.service->copy({textItem(QStringLiteral("one")), textItem(QStringLiteral("two"))}, QStringLiteral(", ")));
    EXPECT_TRUE(f.service->isPasting());
    EXPECT_EQ(f.pasteboard.content(textPlain), QByteArray("one, two"));
    f.clock.runAll();
    EXPECT_FALSE(f.service->isPasting());
}

// Told apart by the alert: the single and the multiple path show different titles, so the title
// reveals which one a list of one item took.
TEST(PasteService, OneItemListIsASinglePaste)
{
    PasteFixture f;
    f.trusted = false;
    f.service->paste(QList<ClipboardItem>{textItem(QStringLiteral("x"))}, QStringLiteral("\n"));
    ASSERT_EQ(f.alerts.size(), 1);
    EXPECT_EQ(f.alerts[0].title, PasteService::singleItemAlert.title);
}

// A prompt needs three things together: an action that masks the content (hide or showFirstThree),
// authentication switched on, and an item that is flagged or whose text is detected as sensitive.
// The rows either vary how these are met or take one of them away.
TEST(PasteService, SensitiveGateAsksOnlyWhenItemsAreMaskedAndAuthenticationIsRequired)
{
    struct Case {
        const char* name;
        SensitiveContentAction action;
        bool requireAuth;
        bool flagged;
        bool detected;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"hidden, flagged", SensitiveContentAction::hide, true, true, false, true},
        {"first three shown, detected by text", SensitiveContentAction::showFirstThree, true, false, true, true},
        {"shown in the clear", SensitiveContentAction::show, true, true, true, false},
        {"not copied at all", SensitiveContentAction::dontCopy, true, true, true, false},
        {"no authentication required", SensitiveContentAction::hide, false, true, true, false},
        {"not sensitive", SensitiveContentAction::hide, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteFixture f;
        f.settings.sensitiveContentAction = c.action;
        f.settings.requireAuthForSensitiveContent = c.requireAuth;
        // Ignores the text and answers from the table, so flagging and detection can be tested
        // separately.
        f.textIsSensitive = [&](const QString&) { return c.detected; };
        f.service->paste(textItem(QStringLiteral("hunter2!X"), c.flagged));
        EXPECT_EQ(f.authenticator->pending.size(), c.asks ? 1u : 0u);
        // Without a prompt the write happens during the call itself, so an empty list of writes
        // means that the paste is waiting.
        EXPECT_EQ(f.pasteboard.writes().isEmpty(), c.asks);
        f.clock.runAll();
    }
}

TEST(PasteService, RefusedAuthenticationWritesNothing)
{
    PasteFixture f;
    f.service->paste(textItem(QStringLiteral("secret"), true));
    ASSERT_EQ(f.authenticator->pending.size(), 1u);
    EXPECT_EQ(f.authenticator->pending[0].reason, QStringLiteral("paste sensitive clipboard content"));
    // A paste that waits for its prompt does not count as running yet.
    EXPECT_FALSE(f.service->isPasting());
    f.authenticator->answer(false);
    f.clock.runAll();
    // Not even the bracket is posted, so observers never learn of a refused paste.
    EXPECT_TRUE(f.log.lines.isEmpty());
    EXPECT_TRUE(f.pasteboard.writes().isEmpty());

    // Refused again for a copy; the copy reports false while its prompt is pending.
    EXPECT_FALSE(f.service->copy({textItem(QStringLiteral("secret"), true)}, QStringLiteral("\n")));
    ASSERT_EQ(f.authenticator->pending.size(), 1u);
    EXPECT_EQ(f.authenticator->pending[0].reason, QStringLiteral("copy sensitive clipboard content"));
    f.authenticator->answer(false);
    f.clock.runAll();
    EXPECT_TRUE(f.log.lines.isEmpty());
}

// The prompt is granted at 0 and the paste resumes at 400. The item then stays unlocked by its id,
// and pasting it again asks nothing until the session is reset.
TEST(PasteService, GrantedAuthenticationPastesAndUnlocksUntilThePanelOpensAgain)
{
    PasteFixture f;
    const ClipboardItem secret = textItem(QStringLiteral("secret"), true);
    f.service->paste(secret);
    f.authenticator->answer(true);
    // The paste goes on once the prompt's settling pause is over.
    f.clock.advanceTo(399ms);
    EXPECT_TRUE(f.log.lines.isEmpty());
    f.clock.runAll();
    EXPECT_EQ(f.log.lines.first(), QStringLiteral("400 will-write"));
    EXPECT_EQ(f.pasteboard.content(textPlain), QByteArray("secret"));
    EXPECT_TRUE(f.privacy.isItemAuthenticated(secret.id));

    f.service->paste(secret);
    EXPECT_TRUE(f.authenticator->pending.empty());
    // Finishing the paste also moves the clock 370 ms past its start, beyond the 350 ms debounce,
    // so the next paste is not dropped.
    f.clock.runAll();

    // Plays the part of the panel opening again: it forgets the unlocked items.
    f.privacy.resetSessionAuth();
    f.service->paste(secret);
    EXPECT_EQ(f.authenticator->pending.size(), 1u);
}

// One grant covers the whole selection. The first item is locked, the third was unlocked
// beforehand, and the plain one needs nothing and must not be marked as authenticated. Being all
// texts, the items are then joined into one write with one keystroke.
TEST(PasteService, MultiItemGateUnlocksEveryLockedItemWithOnePrompt)
{
    PasteFixture f;
    const QList<ClipboardItem> items{textItem(QStringLiteral("pw-one"), true), textItem(QStringLiteral("plain")),
                                     textItem(QStringLiteral("pw-two"), true)};
    f.privacy.markItemAuthenticated(items[2].id); // already unlocked in this opening
    f.service->paste(items, QStringLiteral("\n"));
    ASSERT_EQ(f.authenticator->pending.size(), 1u);
    f.authenticator->answer(true);
    f.clock.runAll();
    EXPECT_TRUE(f.privacy.isItemAuthenticated(items[0].id));
    EXPECT_FALSE(f.privacy.isItemAuthenticated(items[1].id));
    EXPECT_EQ(f.pasteboard.content(textPlain), QByteArray("pw-one\nplain\npw-two"));
    EXPECT_EQ(f.log.lines.filter(QStringLiteral("key-down")).size(), 1);
}

TEST(PasteService, RealSchedulerRunsTheSinglePasteTimeline)
{
    // The same sequence on Qt's timers, to see that the system clock and timers are wired.
    PasteFixture f;
    // Copies the fixture's seams and swaps the scheduler alone. The fakes behind them still belong
    // to the fixture, which is declared first and so outlives this service.
    PasteEnvironment env = f.service->environment();
    env.scheduler = &Scheduler::system();
    PasteService service(env);
    QElapsedTimer elapsed;
    elapsed.start();
    bool done = false;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(Notifications::didWriteToPasteboard, &context,
                                                    [&](const Notification&) { done = true; });
    service.paste(textItem(QStringLiteral("x")));
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // A lower bound only, since real timers may fire late. The log cannot show the timing here,
    // because it takes its stamps from the virtual clock, which nobody advances.
    EXPECT_GE(elapsed.elapsed(), 370);
    EXPECT_FALSE(service.isPasting());
    EXPECT_EQ(f.log.lines.filter(QStringLiteral("key-")).size(), 2);
}

// The keystroke goes only into the window activated for it. Whatever else is in front when it
// is due (the target closed, the panel reopened, another program) gets no key; the item is on
// the clipboard all the same and the paste ends as usual.
TEST(PasteService, TheKeystrokeGoesOnlyIntoTheWindowActivatedForIt)
{
    // The first two flags set up the fake workspace: whether activation finds a window, and
    // whether that window is in front right away.
    struct Case {
        const char* name;
        bool windowExists;
        bool comesToFront;
        std::optional<int> frontAtMs; // the target comes to the front then
        const char* keyDown;          // its line in the log, or "" for none
    };
    // The service does not give up when the target is not in front at 220. A window that arrives
    // at 290 gets its key at 300, at a later look; one that arrives at 700 gets none, as the
    // waiting is over by then.
    const Case cases[] = {
        {"in front at once", true, true, std::nullopt, "220 key-down"},
        {"a slow window manager", true, false, 290, "300 key-down"},
        {"the target window closed", false, false, std::nullopt, ""},
        {"another window stays in front", true, false, std::nullopt, ""},
        {"the target comes too late", true, false, 700, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PasteFixture f;
        f.workspace.windowExists = c.windowExists;
        f.workspace.comesToFront = c.comesToFront;
        // Differs from 0x4242, the window the fake activates. In the first row activation replaces
        // it at once; in the others it stays in front.
        f.workspace.active = 0x999; // the panel, or a window the user clicked meanwhile
        f.service->paste(textItem(QStringLiteral("ls -la\n")));
        if (c.frontAtMs) {
            // Runs the looks due before this time with the other window still in front, and only
            // then swaps in the target.
            f.clock.advanceTo(std::chrono::milliseconds(*c.frontAtMs));
            f.workspace.active = 0x4242;
        }
        f.clock.runAll();
        const QStringList keys = f.log.lines.filter(QStringLiteral("key-"));
        if (*c.keyDown) {
            // A key-down and its key-up; on failure the whole log is printed.
            ASSERT_EQ(keys.size(), 2) << f.log.lines.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(keys.first(), QString::fromUtf8(c.keyDown));
        } else {
            EXPECT_TRUE(keys.isEmpty()) << f.log.lines.join(QLatin1Char('|')).toStdString();
        }
        EXPECT_EQ(f.pasteboard.content(Pasteboard::kPlainTextType), QByteArray("ls -la\n"));
        // Holds with and without a keystroke: did-write closes the log, and the item is on the
        // clipboard in either case.
        EXPECT_TRUE(f.log.lines.last().endsWith(QStringLiteral("did-write")));
        EXPECT_FALSE(f.service->isPasting());
    }
}
