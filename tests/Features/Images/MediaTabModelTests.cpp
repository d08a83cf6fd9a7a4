#include "MediaTabTestSupport.h"

#include "Features/Images/MediaGridCardModel.h"
#include "Features/Images/MediaGridCardRules.h"
#include "Core/Security/PrivacyManager.h"
#include "Core/Security/SensitiveDataDetector.h"
#include "Features/ClipboardHistory/SensitiveDisplayPolicy.h"
#include "Platform/NotificationCenter.h"
#include "support/MaskedSearchTable.h"

#include <QSignalSpy>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;
namespace Rules = pastrelo::MediaGridCardRules;

namespace {

QStringList split(const char* list)
{
    return QString::fromUtf8(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

const QString kGifLink = QStringLiteral("https://media.example.org/cat.gif");

} // namespace

// Which tab lists which item, over one history of every kind.
TEST_F(MediaTabTest, EachTabListsItsOwnItems)
{
    add(QStringLiteral("file-gif"), ClipboardType::image, std::nullopt, imageFile(QStringLiteral("anim.gif")));
    add(QStringLiteral("capital-gif"), ClipboardType::image, std::nullopt, imageFile(QStringLiteral("SHOUT.GIF")));
    add(QStringLiteral("link-text"), ClipboardType::text, QStringLiteral("  ") + kGifLink + QStringLiteral("\n"), std::nullopt);
    add(QStringLiteral("link-url"), ClipboardType::url, QStringLiteral("https://example.org/a.gif?size=2"), std::nullopt);
    add(QStringLiteral("image-with-gif-link"), ClipboardType::image, kGifLink, imageFile(QStringLiteral("still.png")));
    add(QStringLiteral("gif-path-text-type"), ClipboardType::file, std::nullopt, imageFile(QStringLiteral("f.gif")));
    image(QStringLiteral("png"));
    add(QStringLiteral("jpeg"), ClipboardType::image, std::nullopt, imageFile(QStringLiteral("jpeg.jpg")));
    add(QStringLiteral("image-no-path"), ClipboardType::image, std::nullopt, std::nullopt);
    add(QStringLiteral("vanished"), ClipboardType::image, std::nullopt, folder + QStringLiteral("/gone.png"));
    add(QStringLiteral("plain-text"), ClipboardType::text, QStringLiteral("hello"), std::nullopt);
    add(QStringLiteral("page-link"), ClipboardType::url, QStringLiteral("https://example.org/gif-guide"), std::nullopt);
    add(QStringLiteral("not-http"), ClipboardType::text, QStringLiteral("ftp://example.org/a.gif"), std::nullopt);

    const auto images = imagesTab();
    const auto gifs = gifTab();
    EXPECT_EQ(shown(*images), split("vanished,jpeg,png"));
    EXPECT_EQ(shown(*gifs), split("gif-path-text-type,image-with-gif-link,link-url,link-text,capital-gif,file-gif"));
    EXPECT_EQ(images->totalCount(), 3);
    EXPECT_EQ(gifs->totalCount(), 6);
    EXPECT_EQ(images->content(), QStringLiteral("grid"));
}

// The search of both tabs, the history's own: source application or text, ignoring case.
TEST_F(MediaTabTest, SearchTable)
{
    image(QStringLiteral("from-viewer"), QStringLiteral("Image Viewer"));
    add(QStringLiteral("texted"), ClipboardType::image, QStringLiteral("holiday beach"), imageFile(QStringLiteral("t.png")),
        QStringLiteral("Browser"));
    image(QStringLiteral("anonymous"), std::nullopt);
    add(QStringLiteral("link"), ClipboardType::text, kGifLink, std::nullopt, std::nullopt);
    add(QStringLiteral("gif-file"), ClipboardType::image, std::nullopt, imageFile(QStringLiteral("g.gif")),
        QStringLiteral("Chat"));

    const auto images = imagesTab();
    const auto gifs = gifTab();
    struct Case {
        const char* query;
        const char* images;
        const char* gifs;
        const char* imagesContent;
    };
    const Case cases[] = {
        {"", "anonymous,texted,from-viewer", "gif-file,link", "grid"},
        {"VIEWER", "from-viewer", "", "grid"},
        {"beach", "texted", "", "grid"},
        {"example.org/ca", "", "link", "noResults"},
        {"chat", "", "gif-file", "noResults"},
        {"  holiday   beach ", "texted", "", "grid"}, // spaces as the history takes them
        {" ", "anonymous,texted,from-viewer", "gif-file,link", "grid"},
        {"nothing at all", "", "", "noResults"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        images->setSearchQuery(QString::fromUtf8(c.query));
        gifs->setSearchQuery(QString::fromUtf8(c.query));
        EXPECT_EQ(shown(*images), split(c.images));
        EXPECT_EQ(shown(*gifs), split(c.gifs));
        EXPECT_EQ(images->content(), QString::fromUtf8(c.imagesContent));
        EXPECT_EQ(images->totalCount(), 3); // the header counts all, not the result
        EXPECT_EQ(gifs->totalCount(), 2);
    }
}

// The history's masked-search table in both tabs: a picture's text and a GIF link that hold a
// secret, and a GIF file named like one, masked as the history masks them and unlocked likewise.
TEST_F(MediaTabTest, TheMaskedSearchTable)
{
    AppSettings settings;
    SensitiveDisplayPolicy policy([&] { return settings; }, &SensitiveDataDetector::containsSensitiveData);
    PrivacyManager privacy;
    MediaGridTabModel::Environment env = environment();
    env.isMasked = {};
    env.policy = &policy;
    env.privacy = &privacy;
    const auto unlock = [&](const char* name) {
        return [&, name](bool unlocked) {
            if (unlocked)
                privacy.markItemAuthenticated(id(name));
            else
                privacy.unmarkItemAuthenticated(id(name));
        };
    };

    add(QStringLiteral("image-decoy"), ClipboardType::image, QStringLiteral("notes on wv3lm tuning"),
        imageFile(QStringLiteral("d.png")), QStringLiteral("Editor"));
    add(QStringLiteral("image-secret"), ClipboardType::image, QStringLiteral("password=Qz8kWv3Lm9"),
        imageFile(QStringLiteral("s.png")), QStringLiteral("Terminal"));
    add(QStringLiteral("link-decoy"), ClipboardType::text, QStringLiteral("https://media.example.com/wv3lm.gif"),
        std::nullopt, QStringLiteral("Editor"));
    add(QStringLiteral("link-secret"), ClipboardType::text,
        QStringLiteral("https://media.example.com/anim.gif?password=Qz8kWv3Lm9"), std::nullopt, QStringLiteral("Terminal"));
    const auto gifFile = [&](const QString& name, const QString& fileName, const QString& folderName, const QString& app) {
        now = now.addSecs(1);
        const ClipboardItem item(QUuid::createUuid(), ClipboardType::file, now, now, fileName, imageFile(name + QStringLiteral(".gif")),
                                 QStringLiteral("/home/me/") + folderName + QLatin1Char('/') + fileName, app,
                                 std::nullopt, false, false, false, QStringLiteral("hash-") + name);
        store->add(item);
        ids.insert(name, item.id);
    };
    gifFile(QStringLiteral("file-decoy"), QStringLiteral("zq9xwv7 черновик 📝.gif"), QStringLiteral("Notes"),
            QStringLiteral("Editor"));
    gifFile(QStringLiteral("file-secret"), QStringLiteral("api_key=Zq9XwV7tR5sP3mN1.gif"), QStringLiteral("Downloads"),
            QStringLiteral("Files"));

    const auto images = std::make_unique<ImagesViewModel>(store.get(), env);
    const auto gifs = std::make_unique<GifPickerViewModel>(store.get(), env);
    const auto shownIn = [&](MediaGridTabModel& tab, QStringList among) {
        return [&tab, among, this](const QString& query) {
            tab.setSearchQuery(query);
            QStringList found = shown(tab);
            found.removeIf([&](const QString& name) { return !among.contains(name); });
            return found;
        };
    };
    {
        SCOPED_TRACE("images tab, a text");
        ASSERT_TRUE(images->list()->data(images->list()->index(0), MediaGridListModel::IsMaskedRole).toBool());
        expectMaskedSearch({QStringLiteral("image-secret"), QStringLiteral("image-decoy"), "wv3lm", "wv4lm", "password=qz8kwv3lm9", "termin", nullptr,
                            shownIn(*images, {QStringLiteral("image-secret"), QStringLiteral("image-decoy")}), unlock("image-secret")});
    }
    {
        SCOPED_TRACE("GIF tab, a link");
        expectMaskedSearch({QStringLiteral("link-secret"), QStringLiteral("link-decoy"), "wv3lm", "wv4lm", "password=qz8kwv3lm9", "termin", nullptr,
                            shownIn(*gifs, {QStringLiteral("link-secret"), QStringLiteral("link-decoy")}), unlock("link-secret")});
    }
    {
        SCOPED_TRACE("GIF tab, a file");
        expectMaskedSearch({QStringLiteral("file-secret"), QStringLiteral("file-decoy"), "zq9xwv7", "zq9xwv8", "api_key=zq9xwv7tr5sp3mn1", "file",
                            "downloads", shownIn(*gifs, {QStringLiteral("file-secret"), QStringLiteral("file-decoy")}), unlock("file-secret")});
    }
}

TEST_F(MediaTabTest, EmptyTabsSayEmpty)
{
    add(QStringLiteral("text"), ClipboardType::text, QStringLiteral("hello"), std::nullopt);
    const auto images = imagesTab();
    const auto gifs = gifTab();
    EXPECT_EQ(images->content(), QStringLiteral("empty"));
    EXPECT_EQ(gifs->content(), QStringLiteral("empty"));
    images->setSearchQuery(QStringLiteral("x"));
    EXPECT_EQ(images->content(), QStringLiteral("empty"));

    QSignalSpy counts(images.get(), &MediaGridTabModel::countsChanged);
    image(QStringLiteral("first"));
    EXPECT_GE(counts.count(), 1);
    EXPECT_EQ(images->totalCount(), 1);
    EXPECT_EQ(images->content(), QStringLiteral("noResults"));
}

// The click rule of the images tab, step by step, with the batch bar's actions.
TEST_F(MediaTabTest, ImagesClickRoutingTable)
{
    struct Case {
        const char* name;
        const char* steps; // separated by ';'
        const char* selected;
        bool selectionMode;
        const char* pasted; // the item whose picture reached the pasteboard, "batch" for a selection
    };
    const Case cases[] = {
        {"plain click pastes and selects nothing", "click i3", "", false, "i3"},
        {"Ctrl-click two cards selects both", "ctrl i2;ctrl i4", "i2,i4", true, ""},
        {"a plain click after that toggles", "ctrl i2;ctrl i4;click i5", "i2,i4,i5", true, ""},
        {"Shift without an anchor selects the card alone", "shift i3", "i3", true, ""},
        {"a second Shift selects the range", "shift i3;shift i6", "i3,i4,i5,i6", true, ""},
        {"a third Shift replaces the range", "shift i3;shift i6;shift i1", "i1,i2,i3", true, ""},
        {"Shift wins over Ctrl", "ctrl i2;ctrlshift i4", "i2,i3,i4", true, ""},
        {"Shift range keeps an earlier selection", "ctrl i8;ctrl i2;shift i4", "i2,i3,i4,i8", true, ""},
        {"ranges run over the grid as searched", "query odd;ctrl i1;shift i7", "i1,i3,i5,i7", true, ""},
        {"Shift after the anchor was filtered out toggles", "ctrl i2;query odd;shift i5", "i2,i5", true, ""},
        {"selection mode: a click toggles", "select;click i1", "i1", true, ""},
        {"emptying the selection keeps selection mode", "ctrl i1;ctrl i1;click i2", "i2", true, ""},
        {"Done leaves selection mode", "ctrl i1;select", "", false, ""},
        {"Escape clears but keeps the search", "query odd;ctrl i1;escape", "", false, ""},
        {"opening the panel leaves selection mode", "select;ctrl i1;open", "", false, ""},
        {"select all takes the grid as searched", "query odd;all", "i1,i3,i5,i7", false, ""},
        {"select all when as many are selected clears", "ctrl i2;ctrl i4;ctrl i6;ctrl i8;query odd;all", "", true, ""},
        {"paste takes history order, hidden ones too", "ctrl i6;ctrl i2;query i6;paste", "", false, "batch"},
        {"copy takes history order and leaves selection mode", "ctrl i5;ctrl i1;copy", "", false, "batch"},
        {"paste with nothing selected does nothing", "select;paste", "", true, ""},
        {"plain click after leaving pastes again", "ctrl i1;select;click i2", "", false, "i2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store->clearAll();
        ids.clear();
        for (int i = 8; i >= 1; --i)
            image(QStringLiteral("i%1").arg(i), i % 2 ? QStringLiteral("odd") : QStringLiteral("even"));
        paste.pasteboard.clearContents();
        paste.log.lines.clear();
        const auto tab = imagesTab();
        QStringList pastedTexts;
        for (const QString& step : QString::fromUtf8(c.steps).split(QLatin1Char(';'))) {
            const QString op = step.section(QLatin1Char(' '), 0, 0);
            const QUuid arg = id(step.section(QLatin1Char(' '), 1));
            if (op == QLatin1String("click"))
                tab->click(arg, Qt::NoModifier);
            else if (op == QLatin1String("ctrl"))
                tab->click(arg, Qt::ControlModifier);
            else if (op == QLatin1String("shift"))
                tab->click(arg, Qt::ShiftModifier);
            else if (op == QLatin1String("ctrlshift"))
                tab->click(arg, Qt::ShiftModifier | Qt::ControlModifier);
            else if (op == QLatin1String("query"))
                tab->setSearchQuery(step.section(QLatin1Char(' '), 1));
            else if (op == QLatin1String("select"))
                tab->toggleSelectionMode();
            else if (op == QLatin1String("escape"))
                tab->leaveSelectionMode();
            else if (op == QLatin1String("open"))
                NotificationCenter::defaultCenter().post(Notifications::windowWillOpen);
            else if (op == QLatin1String("all"))
                tab->selectAll();
            else if (op == QLatin1String("paste"))
                tab->pasteSelected();
            else if (op == QLatin1String("copy"))
                tab->copySelected();
            else
                ADD_FAILURE() << "unknown step " << step.toStdString();
            paste.clock.advanceBy(5s); // through the paste service's debounce and delays
        }
        EXPECT_EQ(names(tab->selection().selectedIds()), split(c.selected));
        EXPECT_EQ(tab->isSelectionMode(), c.selectionMode);
        EXPECT_EQ(tab->isBatchBarShown(), c.selectionMode || tab->selectedCount() > 0);
        // A single paste is one write, whose picture tells which item it was (each has its own colour).
        const QString expected = QString::fromUtf8(c.pasted);
        const qsizetype writes = paste.log.lines.filter(QLatin1String(" write ")).size();
        if (expected == QLatin1String("batch")) {
            EXPECT_GE(writes, 1);
        } else if (expected.isEmpty()) {
            EXPECT_EQ(writes, 0);
        } else {
            EXPECT_EQ(writes, 1);
            const QImage onPasteboard = QImage::fromData(paste.pasteboard.content(QStringLiteral("image/png")));
            const QImage stored(*store->item(id(expected))->imagePath);
            EXPECT_EQ(onPasteboard.convertToFormat(QImage::Format_ARGB32), stored.convertToFormat(QImage::Format_ARGB32));
        }
        if (QString::fromUtf8(c.steps).contains(QLatin1String("query"))) {
            EXPECT_FALSE(tab->searchQuery().isEmpty()); // nothing above clears the search
        }
    }
}

TEST_F(MediaTabTest, BatchTakesSelectedImagesInHistoryOrder)
{
    for (int i = 5; i >= 1; --i)
        image(QStringLiteral("i%1").arg(i), i == 3 ? QStringLiteral("other") : QStringLiteral("Viewer"));
    const auto tab = imagesTab();
    tab->click(id("i4"), Qt::ControlModifier);
    tab->click(id("i3"), Qt::ControlModifier);
    tab->click(id("i1"), Qt::ControlModifier);
    tab->setSearchQuery(QStringLiteral("viewer")); // hides i3
    EXPECT_EQ(names(tab->selectedImages()), split("i1,i3,i4"));
    store->deleteItem(id("i4")); // gone elsewhere: skipped, still counted
    EXPECT_EQ(names(tab->selectedImages()), split("i1,i3"));
    EXPECT_EQ(tab->selectedCount(), 3);
}

TEST_F(MediaTabTest, DeleteRemovesEverySelectedImageAndItsFile)
{
    image(QStringLiteral("a"));
    image(QStringLiteral("b"));
    image(QStringLiteral("c"));
    const QString pathOfB = *store->item(id("b"))->imagePath;
    const auto tab = imagesTab();
    tab->click(id("a"), Qt::ControlModifier);
    tab->click(id("b"), Qt::ControlModifier);
    tab->deleteSelected();
    EXPECT_EQ(shown(*tab), split("c"));
    EXPECT_FALSE(QFile::exists(pathOfB));
    EXPECT_FALSE(tab->isSelectionMode());
    EXPECT_EQ(tab->selectedCount(), 0);
}

// The header button and the bar's words and enabled states.
TEST_F(MediaTabTest, BatchBarTextsAndStates)
{
    for (int i = 1; i <= 3; ++i)
        image(QStringLiteral("i%1").arg(i));
    const auto tab = imagesTab();
    EXPECT_EQ(tab->selectButtonText(), QStringLiteral("Select"));
    EXPECT_EQ(tab->selectButtonSymbol(), QStringLiteral("checkmark.circle"));
    EXPECT_EQ(tab->selectButtonTooltip(), QStringLiteral("Select multiple images to paste or copy"));
    EXPECT_EQ(tab->selectButtonAccessibleName(), QStringLiteral("Select multiple images"));
    EXPECT_EQ(tab->gridBottomPadding(), 10);

    tab->toggleSelectionMode();
    EXPECT_EQ(tab->selectButtonText(), QStringLiteral("Done"));
    EXPECT_EQ(tab->selectButtonSymbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(tab->selectButtonAccessibleHint(), QStringLiteral("Exits multi-selection mode"));
    EXPECT_EQ(tab->gridBottomPadding(), 68);
    EXPECT_TRUE(tab->isBatchBarShown());
    EXPECT_FALSE(tab->canActOnSelection());
    const BatchActionBarModel& bar = *tab->batchBar();
    EXPECT_EQ(bar.countText(), QStringLiteral("0"));
    EXPECT_FALSE(bar.hasSelection());
    EXPECT_EQ(bar.selectAllTooltip(), QStringLiteral("Select All"));
    EXPECT_EQ(bar.selectAllSymbol(), QStringLiteral("checklist"));
    EXPECT_EQ(bar.selectAllLabel(), QStringLiteral("Select all images"));

    tab->click(id("i1"), Qt::NoModifier);
    tab->click(id("i2"), Qt::NoModifier);
    EXPECT_TRUE(tab->canActOnSelection());
    EXPECT_TRUE(bar.hasSelection());
    EXPECT_EQ(bar.countText(), QStringLiteral("2"));
    EXPECT_EQ(bar.countLabel(), QStringLiteral("2 images selected"));
    EXPECT_EQ(bar.copyLabel(), QStringLiteral("Copy 2 selected images"));
    EXPECT_EQ(bar.deleteLabel(), QStringLiteral("Delete 2 selected images"));
    EXPECT_EQ(bar.pasteLabel(), QStringLiteral("Paste 2 selected images"));

    tab->selectAll();
    EXPECT_TRUE(tab->allSelected());
    EXPECT_TRUE(bar.allSelected());
    EXPECT_EQ(bar.selectAllSymbol(), QStringLiteral("checklist.checked"));
    EXPECT_EQ(bar.selectAllTooltip(), QStringLiteral("Deselect All"));
    EXPECT_EQ(bar.selectAllLabel(), QStringLiteral("Deselect all images"));

    // A search that shows nothing with nothing selected counts as all selected.
    tab->leaveSelectionMode();
    tab->setSearchQuery(QStringLiteral("no such thing"));
    EXPECT_TRUE(tab->allSelected());
    EXPECT_TRUE(bar.allSelected());
    tab->selectAll();
    EXPECT_EQ(tab->selectedCount(), 0);
}

TEST_F(MediaTabTest, GifClickAlwaysPastesAndCardsShowNoSelection)
{
    add(QStringLiteral("gif"), ClipboardType::image, std::nullopt, imageFile(QStringLiteral("a.gif")));
    const auto tab = gifTab();
    tab->click(id("gif"));
    paste.clock.advanceBy(5s);
    EXPECT_FALSE(paste.pasteboard.content(QStringLiteral("image/gif")).isEmpty());
    EXPECT_TRUE(paste.log.lines.join(QLatin1Char('\n')).contains(QLatin1String("key-down")));
    const QModelIndex row = tab->list()->index(0);
    EXPECT_FALSE(row.data(MediaGridListModel::IsSelectedRole).toBool());
    EXPECT_EQ(row.data(MediaGridListModel::AccessibleLabelRole).toString(), QStringLiteral("Viewer: Copied animated GIF"));

    tab->toggleFavorite(row.data(MediaGridListModel::IdRole).toString());
    EXPECT_TRUE(row.data(MediaGridListModel::IsFavoriteRole).toBool());
    EXPECT_EQ(row.data(MediaGridListModel::AccessibleLabelRole).toString(),
              QStringLiteral("Viewer: Copied animated GIF, Favorite"));
    tab->deleteItem(row.data(MediaGridListModel::IdRole).toString());
    EXPECT_EQ(tab->content(), QStringLiteral("empty"));
}

// A copy is one inserted row and a deletion one removed row: the grid keeps its delegates.
TEST_F(MediaTabTest, StoreChangesArriveAsRowChanges)
{
    image(QStringLiteral("a"));
    image(QStringLiteral("b"));
    const auto tab = imagesTab();
    MediaGridListModel& list = *tab->list();
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    QSignalSpy inserts(&list, &QAbstractItemModel::rowsInserted);
    QSignalSpy removals(&list, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changes(&list, &QAbstractItemModel::dataChanged);
    add(QStringLiteral("text"), ClipboardType::text, QStringLiteral("not shown"), std::nullopt);
    EXPECT_EQ(inserts.count(), 0);
    image(QStringLiteral("c"));
    ASSERT_EQ(inserts.count(), 1);
    EXPECT_EQ(inserts.at(0).at(1).toInt(), 0);
    EXPECT_EQ(inserts.at(0).at(2).toInt(), 0);
    store->toggleFavorite(id("a"));
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>().row(), 2);
    store->deleteItem(id("b"));
    ASSERT_EQ(removals.count(), 1);
    EXPECT_EQ(removals.at(0).at(1).toInt(), 1);
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(shown(*tab), split("c,a"));
}

// The thumbnail's first applicable source, and masking of sensitive items.
TEST_F(MediaTabTest, ThumbnailOrderTable)
{
    const Rules::FileProbe files{[](const QString& path) { return !path.contains(QLatin1String("unreadable")); }};
    const auto item = [](ClipboardType type, std::optional<QString> text, std::optional<QString> path) {
        return makeItem(type, std::move(text), std::move(path));
    };
    struct Case {
        const char* name;
        ClipboardItem item;
        bool masked;
        Rules::Thumbnail expected;
    };
    const Case cases[] = {
        {"GIF link wins over a GIF file", item(ClipboardType::image, kGifLink, QStringLiteral("/m/a.gif")), false,
         Rules::Thumbnail::gifLink},
        {"GIF file played", item(ClipboardType::image, std::nullopt, QStringLiteral("/m/A.GIF")), false,
         Rules::Thumbnail::gifBytes},
        {"unreadable GIF falls back to a still", item(ClipboardType::image, std::nullopt, QStringLiteral("/m/unreadable.gif")),
         false, Rules::Thumbnail::image},
        {"still image", item(ClipboardType::image, std::nullopt, QStringLiteral("/m/a.png")), false,
         Rules::Thumbnail::image},
        {"no path: the symbol", item(ClipboardType::image, std::nullopt, std::nullopt), false, Rules::Thumbnail::symbol},
        {"masked link is not fetched", item(ClipboardType::text, kGifLink, std::nullopt), true, Rules::Thumbnail::masked},
        {"masked image is not decoded", item(ClipboardType::image, std::nullopt, QStringLiteral("/m/a.png")), true,
         Rules::Thumbnail::masked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Rules::name(Rules::thumbnail(c.item, c.masked, files)), Rules::name(c.expected));
    }

    add(QStringLiteral("secret"), ClipboardType::image, std::nullopt, imageFile(QStringLiteral("s.png")),
        QStringLiteral("Vault"), true);
    const auto tab = imagesTab();
    const QModelIndex row = tab->list()->index(0);
    EXPECT_EQ(row.data(MediaGridListModel::ThumbnailRole).toString(), QStringLiteral("masked"));
    EXPECT_TRUE(row.data(MediaGridListModel::ImagePathRole).toString().isEmpty());
    masking = false; // masking turned off in the privacy settings
    EXPECT_EQ(row.data(MediaGridListModel::ThumbnailRole).toString(), QStringLiteral("image"));
}

TEST_F(MediaTabTest, CardWordsAndLooks)
{
    ClipboardItem anonymous = makeItem(ClipboardType::image, std::nullopt, QStringLiteral("/m/a.png"));
    ClipboardItem named = anonymous;
    named.sourceAppName = QStringLiteral("Preview");
    EXPECT_EQ(Rules::kindLabel(anonymous, Rules::Tab::images), QStringLiteral("IMAGE"));
    EXPECT_EQ(Rules::kindLabel(anonymous, Rules::Tab::gifs), QStringLiteral("GIF"));
    EXPECT_EQ(Rules::kindLabel(named, Rules::Tab::images), QStringLiteral("PREVIEW"));
    named.createdAt = QDateTime(QDate(2025, 6, 1), QTime(14, 7, 33));
    EXPECT_FALSE(Rules::timeText(named).contains(QLatin1String("33"))) << Rules::timeText(named).toStdString();
    EXPECT_TRUE(Rules::timeText(named).contains(QLatin1String("07")));
    struct Words {
        bool selectionMode;
        bool selected;
        const char* label;
        const char* hint;
    };
    const Words words[] = {
        {false, false, "Image, Copied image", "Double-tap to copy or insert image"},
        {false, true, "Image, Selected", "Double-tap to copy or insert image"},
        {true, false, "Image, Not selected", "Double-tap to select image"},
        {true, true, "Image, Selected", "Double-tap to deselect image"},
    };
    for (const Words& w : words) {
        EXPECT_EQ(Rules::accessibilityLabel(anonymous, Rules::Tab::images, w.selectionMode, w.selected),
                  QString::fromUtf8(w.label));
        EXPECT_EQ(Rules::accessibilityHint(Rules::Tab::images, w.selectionMode, w.selected), QString::fromUtf8(w.hint));
    }
    EXPECT_EQ(Rules::accessibilityLabel(anonymous, Rules::Tab::gifs, false, false), QStringLiteral("GIF: Copied animated GIF"));

    struct Look {
        bool gifTab, hovered, selected, selectionMode;
        bool hoverButtons, badge;
        const char* look;
        qreal border, borderWidth, scale;
        const char* badgeSymbol;
    };
    const Look looks[] = {
        {false, false, false, false, false, false, "rest", 0.06, 1, 1, "circle"},
        {false, true, false, false, true, false, "hover", 0.12, 1, 1.02, "circle"},
        {false, true, true, false, false, true, "selected", 0.06, 1.5, 1.02, "checkmark.circle.fill"},
        {false, true, false, true, false, true, "hover", 0.12, 1, 1.02, "circle"},
        {true, true, false, false, true, false, "hover", 0.06, 1, 1.02, "circle"},
        {true, true, true, true, true, false, "hover", 0.06, 1, 1.02, "circle"},
    };
    for (const Look& l : looks) {
        MediaGridCardModel card;
        card.setProperty("isGifTab", l.gifTab);
        card.setProperty("isHovered", l.hovered);
        card.setProperty("isSelected", l.selected);
        card.setProperty("isSelectionMode", l.selectionMode);
        SCOPED_TRACE(testing::Message() << l.gifTab << l.hovered << l.selected << l.selectionMode);
        EXPECT_EQ(card.showsHoverButtons(), l.hoverButtons);
        EXPECT_EQ(card.showsBadge(), l.badge);
        EXPECT_EQ(card.look(), QString::fromUtf8(l.look));
        EXPECT_DOUBLE_EQ(card.borderOpacity(), l.border);
        EXPECT_DOUBLE_EQ(card.borderWidth(), l.borderWidth);
        EXPECT_DOUBLE_EQ(card.scale(), l.scale);
        EXPECT_EQ(card.badgeSymbol(), QString::fromUtf8(l.badgeSymbol));
    }
}
